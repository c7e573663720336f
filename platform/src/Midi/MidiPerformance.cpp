/*
 * Plays MIDI segments by letting a sequencer drive a synthesizer, whose stereo output leaves
 * through render. A performance made with an engine owns a voice that is given the performance as
 * its generator; one made with only a sample rate has no voice, and its owner calls render. The
 * sequencer, the synthesizer and m_active are used under the lock from SharedSoundFont, while
 * volume and frequency changes have their own mutex. Playing state and position are copied into
 * atomics, so they can be read without waiting for a render.
 */
#include <NerovaSys/Midi/MidiPerformance.h>

#include "MidiSynth.h"

#include <NerovaSys/Audio/GeneratorVoice.h>
#include <NerovaSys/Audio/VoiceEngine.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace Nerova::Sys {

namespace {

// Volumes are in hundredths of a decibel, so the range runs from -96 dB, which gain treats as
// silence, to +20 dB.
constexpr int32_t QuietestVolume = -9600;
constexpr int32_t LoudestVolume = 2000;
// The synthesizer's rates; the voice resamples to an output outside them.
constexpr uint32_t LowestSynthRate = 22050;
constexpr uint32_t HighestSynthRate = 96000;
// The highest ratio setFrequency can ask for, which the voice is told when it is created.
constexpr float MaxRatio = float(MidiPerformance::MaxFrequency) / float(MidiPerformance::NominalFrequency);

} // namespace

MidiResult MidiPerformance::create(VoiceEngine& engine, std::unique_ptr<MidiPerformance>& performance)
{
    performance.reset();
    DeviceDetails details;
    if (audioFailed(engine.getDeviceDetails(details))) return MidiStatus::VoiceFailed;
    // A device at 192000 Hz gets a synthesizer at 96000 Hz.
    const uint32_t rate = std::clamp(details.sampleRate, LowestSynthRate, HighestSynthRate);
    std::unique_ptr<MidiPerformance> made;
    const MidiResult result = create(rate, made);
    if (audioFailed(result)) return result;
    GeneratorVoice* voice = nullptr;
    // The voice refers to the object itself, which stays at the same address when its ownership
    // moves to the caller below. The 2 matches the interleaved stereo that render writes.
    if (audioFailed(engine.createGeneratorVoice(&voice, *made, 2, rate, MaxRatio)))
        return MidiStatus::VoiceFailed;
    made->m_voice = voice;
    performance = std::move(made);
    return MidiStatus::Ok;
}

MidiResult MidiPerformance::create(uint32_t sampleRate, std::unique_ptr<MidiPerformance>& performance)
{
    performance.reset();
    try {
        std::unique_ptr<MidiSynth> synth;
        const MidiResult made = MidiSynth::create(sampleRate, synth);
        if (audioFailed(made)) return made;
        performance.reset(new MidiPerformance(sampleRate, std::move(synth)));
    } catch (const std::bad_alloc&) {
        return MidiStatus::OutOfMemory;
    }
    return MidiStatus::Ok;
}

MidiPerformance::MidiPerformance(uint32_t sampleRate, std::unique_ptr<MidiSynth> synth) :
    m_sampleRate(sampleRate), m_synth(std::move(synth)), m_sequencer(sampleRate)
{ }

MidiPerformance::~MidiPerformance()
{
    // The body runs before the members are destroyed, so the voice goes while the synthesizer and
    // sequencer it draws on still exist.
    if (m_voice != nullptr) m_voice->destroy();
}

MidiResult MidiPerformance::play(const MidiSegment& segment)
{
    // Whatever played before goes first, with all the voice holds of it.
    stopVoice();
    {
        std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
        // The sequencer is started before the voice, so the first render the voice asks for
        // already belongs to the new segment.
        m_sequencer.start(segment.getFile(), segment.getPlaySettings(), *m_synth);
        m_active = true;
        publishSequencerState();
    }
    if (m_voice != nullptr && audioFailed(m_voice->start())) {
        // Not heard, so not playing either.
        std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
        m_sequencer.stop(*m_synth);
        m_active = false;
        publishSequencerState();
        return MidiStatus::VoiceFailed;
    }
    return MidiStatus::Ok;
}

void MidiPerformance::stop()
{
    {
        // From here on the generator renders silence, even before the voice
        // has stopped.
        std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
        m_sequencer.stop(*m_synth);
        m_active = false;
        publishSequencerState();
    }
    // The voice is stopped after the lock is released: render takes the same lock, and a stop that
    // waited for a running render would otherwise deadlock.
    stopVoice();
}

void MidiPerformance::stopVoice()
{
    if (m_voice == nullptr) return;
    m_voice->stop();
    // The next start plays the synthesizer's new output at once, not frames
    // of the old one still waiting in the voice.
    m_voice->flush();
}

// Call with the synthesizer lock held, as the sequencer is read here. The two stores are separate,
// so a reader may briefly see a new playing state with the old position.
void MidiPerformance::publishSequencerState()
{
    m_playing.store(m_sequencer.isPlaying(), std::memory_order_release);
    m_position.store(m_sequencer.getPosition(), std::memory_order_release);
}

bool MidiPerformance::isPlaying() const { return m_playing.load(std::memory_order_acquire); }

uint64_t MidiPerformance::getPosition() const { return m_position.load(std::memory_order_acquire); }

void MidiPerformance::setMasterVolume(int32_t hundredthsOfDecibel)
{
    // The mutex keeps the stored volume and the voice's volume in step when two threads set it at
    // once.
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    m_masterVolume.store(std::clamp(hundredthsOfDecibel, QuietestVolume, LoudestVolume));
    if (m_voice != nullptr) m_voice->setVolume(gain());
}

int32_t MidiPerformance::getMasterVolume() const { return m_masterVolume.load(); }

MidiResult MidiPerformance::setFrequency(uint32_t hertz)
{
    if (hertz < MinFrequency || hertz > MaxFrequency) return MidiStatus::InvalidArgument;
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    if (m_voice != nullptr && audioFailed(m_voice->setFrequencyRatio(float(hertz) / float(NominalFrequency))))
        return MidiStatus::VoiceFailed;
    // Stored only after the voice has accepted the ratio, so a failed call leaves the reported
    // frequency unchanged.
    m_frequency.store(hertz);
    return MidiStatus::Ok;
}

uint32_t MidiPerformance::getFrequency() const { return m_frequency.load(); }

MidiResult MidiPerformance::setReverb(const MidiReverb& reverb)
{
    if (!reverb.isValid()) return MidiStatus::InvalidArgument;
    // render uses the same synthesizer, so its settings may change only between two renders.
    std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
    m_synth->setReverb(reverb);
    return MidiStatus::Ok;
}

float MidiPerformance::gain() const
{
    const int32_t volume = m_masterVolume.load();
    // 2000 gives a gain of 10, 0 gives 1 and -2000 gives 0.1; the lowest volume gives exactly 0.
    return volume <= QuietestVolume ? 0.0f : float(std::pow(10.0, volume / 2000.0));
}

void MidiPerformance::render(float* interleaved, uint32_t frames)
{
    std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
    // Only stop or a failed start clears m_active. The end of a segment does not, so the
    // synthesizer goes on rendering and ringing notes can fade.
    if (!m_active) {
        std::memset(interleaved, 0, size_t(frames) * 2 * sizeof(float));
        return;
    }
    // The sequencer asks for the block in runs; offset counts frames, hence the doubling for two
    // samples per frame.
    m_sequencer.process(frames, *m_synth,
        [&](uint32_t offset, uint32_t count) { m_synth->render(interleaved + size_t(offset) * 2, count); });
    publishSequencerState();
    // Through a voice, the voice applies the volume.
    const float g = m_voice != nullptr ? 1.0f : gain();
    if (g != 1.0f)
        for (size_t i = 0, n = size_t(frames) * 2; i < n; ++i) interleaved[i] *= g;
}

} // namespace Nerova::Sys
