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

// A piece that ended by itself rings out until its output has stayed below
// -70 dBFS this long (nothing of it is heard any more): then it glides out,
// as a stopped voice does. A tail still heard after the longest wait (a
// pad's long release, a slowly decaying bell) fades out instead, 60 dB a
// second, so that it dies away rather than stops: the glide comes once the
// fade is 70 dB down.
constexpr float QuietLevel = 3.16e-4f;
constexpr double QuietSeconds = 0.05;
constexpr double LongestTailSeconds = 4.0;
constexpr double FadeDecibelsPerSecond = 60.0;
constexpr float FadedGain = QuietLevel;
constexpr double ClosingGlideSeconds = 0.005;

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
    // Whatever played before glides out first, with all the voice holds of
    // it, before the synthesizer starts over.
    stopVoice();
    {
        std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
        m_sequencer.start(segment.getFile(), segment.getPlaySettings(), *m_synth);
        m_active = true;
        m_stopped = false;
        m_tailFrames = m_quietFrames = 0;
        m_closingFrames = 0;
        m_closing = false;
        m_fading = false;
        m_fadeGain = 1.0f;
        m_ended.store(false, std::memory_order_release);
        m_paused.store(false, std::memory_order_release);
        publishSequencerState();
    }
    if (m_voice != nullptr && audioFailed(m_voice->start())) {
        // Not heard, so not playing either.
        std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
        m_sequencer.stop();
        m_synth->resetAll();
        m_active = false;
        publishSequencerState();
        return MidiStatus::VoiceFailed;
    }
    return MidiStatus::Ok;
}

void MidiPerformance::stop()
{
    {
        std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
        m_sequencer.stop();
        m_stopped = true;
        m_paused.store(false, std::memory_order_release);
        if (m_voice == nullptr) {
            // Rendered on demand there is nothing to glide in: silent from
            // the next frame on.
            m_synth->resetAll();
            m_active = false;
        }
        // Through a voice, the synthesizer sounds on for the frames the voice
        // glides out over; the next play resets it.
        publishSequencerState();
    }
    if (m_voice != nullptr) m_voice->stop();
}

void MidiPerformance::pause()
{
    {
        std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
        if (!m_active || m_stopped || isPaused() || hasEnded()) return;
        m_paused.store(true, std::memory_order_release);
    }
    // The voice glides out and stops pulling: the synthesizer and the
    // sequencer stay where they are.
    if (m_voice != nullptr) m_voice->stop();
}

MidiResult MidiPerformance::resume()
{
    {
        std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
        if (!isPaused()) return MidiStatus::Ok;
        m_paused.store(false, std::memory_order_release);
    }
    if (m_voice != nullptr && audioFailed(m_voice->start())) return MidiStatus::VoiceFailed;
    return MidiStatus::Ok;
}

bool MidiPerformance::isRingingOut() const
{
    std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
    // A paused one is not pulled, so it would never ring out.
    return m_active && !m_stopped && !m_sequencer.isPlaying() && !hasEnded() && !isPaused();
}

void MidiPerformance::stopVoice()
{
    if (m_voice == nullptr) return;
    m_voice->stop();
    // The next start plays the synthesizer's new output at once, not frames
    // of the old one still waiting in the voice (the glide out that the stop
    // owes is mixed first, from the old output).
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
    // Rendered on demand, a pause is silence that keeps everything as it was.
    if (!m_active || hasEnded() || (m_voice == nullptr && isPaused())) {
        std::memset(interleaved, 0, size_t(frames) * 2 * sizeof(float));
        return;
    }
    m_sequencer.process(frames, *m_synth,
        [&](uint32_t offset, uint32_t count) { m_synth->render(interleaved + size_t(offset) * 2, count); });
    publishSequencerState();
    // A tail stopped while it fades or glides out keeps its gain for the
    // frames the voice glides out over, or they would come back louder.
    if (!m_sequencer.isPlaying() && (!m_stopped || m_fading || m_closing)) ringOut(interleaved, frames);
    // Through a voice, the voice applies the volume.
    const float g = m_voice != nullptr ? 1.0f : gain();
    if (g != 1.0f)
        for (size_t i = 0, n = size_t(frames) * 2; i < n; ++i) interleaved[i] *= g;
}

void MidiPerformance::ringOut(float* interleaved, uint32_t frames)
{
    const size_t samples = size_t(frames) * 2;
    if (!m_closing && !m_fading) {
        float loudest = 0.0f;
        for (size_t i = 0; i < samples; ++i) loudest = std::max(loudest, std::fabs(interleaved[i]));
        m_tailFrames += frames;
        m_quietFrames = loudest < QuietLevel ? m_quietFrames + frames : 0;
        // The glide or the fade starts with the next block.
        m_closing = m_quietFrames >= uint64_t(QuietSeconds * m_sampleRate);
        m_fading = !m_closing && m_tailFrames >= uint64_t(LongestTailSeconds * m_sampleRate);
        return;
    }
    const float fadeStep = float(std::pow(10.0, -FadeDecibelsPerSecond / 20.0 / m_sampleRate));
    const uint32_t glide = std::max<uint32_t>(1, uint32_t(ClosingGlideSeconds * m_sampleRate));
    for (uint32_t f = 0; f < frames; ++f) {
        if (m_fading) {
            m_fadeGain *= fadeStep;
            m_closing = m_closing || m_fadeGain <= FadedGain;
        }
        float g = m_fadeGain;
        if (m_closing) {
            g *= m_closingFrames < glide ? 1.0f - float(m_closingFrames + 1) / float(glide) : 0.0f;
            if (m_closingFrames < glide) ++m_closingFrames;
        }
        interleaved[2 * f] *= g;
        interleaved[2 * f + 1] *= g;
    }
    if (m_closingFrames >= glide) {
        // Nothing is left to hear: the synthesizer lets its voices go, and
        // the voice that plays the performance goes quiet.
        m_synth->resetAll();
        m_ended.store(true, std::memory_order_release);
    }
}

} // namespace Nerova::Sys
