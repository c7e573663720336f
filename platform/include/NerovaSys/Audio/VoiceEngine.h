#pragma once

#include <NerovaSys/Audio/AudioResult.h>
#include <NerovaSys/Audio/DeviceDetails.h>
#include <NerovaSys/Audio/GeneratorVoice.h>
#include <NerovaSys/Audio/MasteringVoice.h>
#include <NerovaSys/Audio/OutputRequest.h>
#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/SourceVoice.h>

#include <cstdint>
#include <memory>

namespace Nerova::Sys {

class AudioOutput;
class Mixer;

// The voice engine: source voices mixed in float, in fixed quanta, into one
// mastering voice that an output plays (the sound device, the null output, or
// the offline output that renders on demand).
//
// All calls may come from any thread. A call on a voice waits at most for
// the mixer's work on that one voice, never for a whole quantum's mix or a
// generator's rendering; creating a voice and destroying one are handed to
// the mixer without waiting for it (destroying a generator's voice waits for
// the rendering in flight). Voices destroyed while the output is stopped are
// freed once it runs again, or with the engine; once it is closed, at once.
// Nothing here calls back into the caller's code except a VoiceGenerator.
class VoiceEngine {
public:
    // Opens the output the test hooks prefer, by default the sound device or,
    // when none opens, the null output.
    static AudioResult create(std::unique_ptr<VoiceEngine>& engine);
    static AudioResult create(std::unique_ptr<VoiceEngine>& engine, const OutputRequest& request);

    VoiceEngine(const VoiceEngine&) = delete;
    VoiceEngine& operator=(const VoiceEngine&) = delete;
    // Stops the output and deletes the voices still alive.
    ~VoiceEngine();

    // Channels and rate 0 take the output's own; other values must match it.
    AudioResult createMasteringVoice(MasteringVoice** voice, uint32_t channels = 0, uint32_t sampleRate = 0);
    AudioResult getDeviceDetails(DeviceDetails& details) const;

    // A voice for `format`; maxFrequencyRatio bounds its ratio (up to
    // MaxFrequencyRatioLimit). Needs the mastering voice.
    AudioResult createSourceVoice(
        SourceVoice** voice, const PcmFormat& format, float maxFrequencyRatio = 2.0f);
    // A voice that pulls `channels` channels at `sampleRate` from `generator`,
    // which must outlive the voice.
    AudioResult createGeneratorVoice(GeneratorVoice** voice, VoiceGenerator& generator, uint32_t channels,
        uint32_t sampleRate, float maxFrequencyRatio = 2.0f);
    static constexpr float MaxFrequencyRatioLimit = 32.0f;

    // Stops or restarts the output; voices keep their state meanwhile.
    void stopEngine();
    AudioResult startEngine();
    // Stops the output for good, before the voices go with their owners:
    // nothing is mixed any more, so a voice stopped or destroyed from then
    // on owes no glide out (nobody would hear it), and a destroyed one is
    // freed at once. The device itself is closed before it returns. The
    // engine does not start again.
    void closeOutput();
    // From any thread: true from closeOutput() on. A voice's owner may then
    // destroy it at once, without stopping or flushing it first.
    bool isOutputClosed() const;

    // Offline output only: renders the next `frames` frames of the mix
    // (interleaved, the mastering voice's channel count).
    AudioResult renderOffline(float* interleaved, uint32_t frames);

    // The output opened; a device stays Device across a loss.
    OutputKind getOutputKind() const { return m_outputKind; }
    // The output the mix plays on now: Null while a lost device's place is
    // taken by the null output, until the default device is back.
    OutputKind getPlayingOutputKind() const;
    uint32_t getQuantumFrames() const;
    // Frames the output has taken from the mix since the engine was created.
    uint64_t getRenderedFrames() const;

private:
    friend class MasteringVoice;
    VoiceEngine();
    AudioResult open(const OutputRequest& request);
    void detachMastering(MasteringVoice* voice);
    template <typename V, typename Make>
    AudioResult attachVoice(V** voice, Make make);

    std::unique_ptr<Mixer> m_mixer;
    std::unique_ptr<AudioOutput> m_output;
    OutputKind m_outputKind = OutputKind::Automatic;
    DeviceDetails m_details;
    MasteringVoice* m_mastering = nullptr;
    bool m_outputRunning = false;
    bool m_outputClosed = false;
};

} // namespace Nerova::Sys
