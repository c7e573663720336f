// Helpers of the MIDI playback tests: an offline voice engine with the MIDI
// device over it, players over generated files, and measurements on what
// the engine renders.
#pragma once

#include "support/DecoderTestSupport.h"

#include <Nerova/Audio/DirectMusic/DirectMusicAudioDevice.h>
#include <Nerova/Audio/DirectMusic/DirectMusicAudioPlayer.h>
#include <Nerova/Audio/DirectMusic/DirectMusicManager.h>
#include <Nerova/Audio/MidiDecoder.h>

#include <NerovaSys/Audio/VoiceEngine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace Nerova::Test {

constexpr uint32_t Rate = 48000;
/// Music time per second at the default 120 beats per minute.
constexpr double MusicTimePerSecond = 1536;

/// A flute (dry: no reverb or chorus send) playing one key per beat, 400 of
/// the beat's 480 ticks, at 120 beats per minute; the tune ends after the
/// last beat. `loopTick` adds a control change 111 there. A beat is
/// `division` ticks, or `beatTicks` for a division in SMPTE frames.
inline Fixtures::Bytes fluteMelody(const std::vector<uint8_t>& keys, std::optional<uint32_t> loopTick = {},
    uint16_t division = 480, uint32_t beatTicks = 0)
{
    const uint32_t beat = beatTicks != 0 ? beatTicks : division;
    Fixtures::MidiFileWriter midi(division);
    const size_t t = midi.addTrack();
    midi.programChange(t, 0, 0, 73).controlChange(t, 0, 0, 91, 0).controlChange(t, 0, 0, 93, 0);
    midi.controlChange(t, 0, 0, 7, 100);
    uint32_t at = 0;
    auto advanceTo = [&](uint32_t tick) {
        const uint32_t delta = tick - at;
        at = tick;
        return delta;
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint32_t start = static_cast<uint32_t>(i) * beat;
        if (loopTick && *loopTick >= at && *loopTick <= start) {
            midi.loopPoint(t, advanceTo(*loopTick));
        }
        midi.noteOn(t, advanceTo(start), 0, keys[i], 110);
        midi.noteOff(t, advanceTo(start + beat * 5 / 6), 0, keys[i]);
    }
    const uint32_t end = static_cast<uint32_t>(keys.size()) * beat;
    if (loopTick && *loopTick >= at && *loopTick <= end) {
        midi.loopPoint(t, advanceTo(*loopTick));
    }
    midi.endOfTrack(t, advanceTo(end));
    return midi.bytes();
}

inline double keyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

/// Holds the MIDI manager's preparation thread until opened.
class PreparationGate {
public:
    PreparationGate() { DirectMusicManager::setPreparationGateForTesting(&m_flag); }
    ~PreparationGate()
    {
        m_flag.set();
        DirectMusicManager::setPreparationGateForTesting(nullptr);
    }
    void open(DirectMusicManager& manager)
    {
        m_flag.set();
        manager.waitUntilReady();
    }
    /// Lets the thread go, so that a manager can end even in a failed test.
    void release() { m_flag.set(); }

private:
    Threading::EventFlag m_flag;
};

/// An offline engine at Rate with the MIDI device of a mode over it; a
/// gate given here is released before the device ends.
class MidiRig {
public:
    explicit MidiRig(int mode = 1, float reverbLevel = 0.75f, PreparationGate* gate = nullptr) : m_gate(gate)
    {
        EXPECT_FALSE(Sys::audioFailed(
            Sys::VoiceEngine::create(m_engine, Sys::OutputRequest{Sys::OutputKind::Offline, Rate, 2})));
        EXPECT_FALSE(Sys::audioFailed(m_engine->createMasteringVoice(&m_master)));
        m_device.reset(new (MemoryFlag::Engine) DirectMusicAudioDevice());
        if (mode != 0) {
            m_device->initialize(mode, this, reverbLevel, m_engine.get());
        }
    }

    ~MidiRig()
    {
        if (m_gate) {
            m_gate->release();
        }
        m_players.clear();
        m_device.reset();
        if (m_master) {
            m_master->destroy();
        }
    }

    DirectMusicAudioDevice& device() { return *m_device; }
    DirectMusicManager& manager() { return *DirectMusicManager::getInstance(); }

    /// A player over a decoder of these bytes, kept until the rig ends.
    DirectMusicAudioPlayer& player(const Fixtures::Bytes& file, bool loop = false)
    {
        RefPtr<DirectMusicAudioPlayer> player(
            new (MemoryFlag::Engine) DirectMusicAudioPlayer(m_device.get()));
        auto decoder = attached<MidiDecoder>(file);
        player->initializeDecoder(decoder.get(), false);
        player->setLoopEnabled(loop);
        m_players.push_back(player);
        return *player;
    }

    /// Renders `seconds` of the mix (interleaved stereo).
    std::vector<float> render(double seconds)
    {
        const auto frames = static_cast<uint32_t>(std::lround(seconds * Rate));
        std::vector<float> out(size_t{frames} * 2);
        EXPECT_FALSE(Sys::audioFailed(m_engine->renderOffline(out.data(), frames)));
        return out;
    }

    void keep(RefPtr<DirectMusicAudioPlayer> player) { m_players.push_back(std::move(player)); }

private:
    PreparationGate* m_gate;
    std::unique_ptr<Sys::VoiceEngine> m_engine;
    Sys::MasteringVoice* m_master = nullptr;
    RefPtr<DirectMusicAudioDevice> m_device;
    std::vector<RefPtr<DirectMusicAudioPlayer>> m_players;
};

/// The left channel of [from, from + length) seconds of a stereo block.
inline std::vector<float> leftOf(const std::vector<float>& stereo, double from, double length)
{
    std::vector<float> left;
    const auto first = static_cast<size_t>(from * Rate);
    const auto count = static_cast<size_t>(length * Rate);
    for (size_t f = first; f < first + count && f * 2 < stereo.size(); ++f) {
        left.push_back(stereo[f * 2]);
    }
    return left;
}

inline double dominantHz(const std::vector<float>& stereo, double from, double length)
{
    return Fixtures::dominantFrequency(leftOf(stereo, from, length), Rate);
}

inline double rmsOf(const std::vector<float>& stereo, double from, double length)
{
    return Fixtures::rms(leftOf(stereo, from, length));
}

/// The largest change from one frame to the next on either channel, over
/// [from, from + length) seconds of a stereo block.
inline double largestStep(const std::vector<float>& stereo, double from, double length)
{
    const auto first = std::max<size_t>(static_cast<size_t>(from * Rate), 1);
    const auto last = std::min(static_cast<size_t>((from + length) * Rate), stereo.size() / 2);
    double step = 0;
    for (size_t f = first; f < last; ++f) {
        for (size_t c = 0; c < 2; ++c) {
            step = std::max(step, double(std::fabs(stereo[f * 2 + c] - stereo[(f - 1) * 2 + c])));
        }
    }
    return step;
}

/// The loudest sample of either channel over [from, from + length) seconds.
inline double peakOf(const std::vector<float>& stereo, double from, double length)
{
    const auto first = static_cast<size_t>(from * Rate) * 2;
    const auto last = std::min(static_cast<size_t>((from + length) * Rate) * 2, stereo.size());
    double loudest = 0;
    for (size_t i = first; i < last; ++i) {
        loudest = std::max(loudest, double(std::fabs(stereo[i])));
    }
    return loudest;
}

/// Where the block falls silent for good, in seconds: just after its last
/// sample that is not zero.
inline double silenceBegins(const std::vector<float>& stereo)
{
    size_t end = stereo.size();
    while (end > 0 && stereo[end - 1] == 0.0f) {
        --end;
    }
    return static_cast<double>((end + 1) / 2) / Rate;
}

inline std::vector<float> joined(std::vector<float> first, const std::vector<float>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

inline bool silentFrom(const std::vector<float>& stereo, double from)
{
    for (size_t i = static_cast<size_t>(from * Rate) * 2; i < stereo.size(); ++i) {
        if (stereo[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

} // namespace Nerova::Test
