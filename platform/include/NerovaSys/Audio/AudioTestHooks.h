#pragma once

#include <NerovaSys/Audio/AudioResult.h>
#include <NerovaSys/Audio/OutputRequest.h>

#include <cstdint>

namespace Nerova::Sys {

// Voice-engine operations that a test can make fail.
enum class AudioOperation : uint8_t {
    CreateEngine,
    CreateMasteringVoice,
    GetDeviceDetails,
    CreateSourceVoice,
    SubmitBuffer,
    FlushBuffers,
    Start,
    Stop,
    SetVolume,
    SetFrequencyRatio,
    SetOutputMatrix,
    CreateSpatializer,
    Count
};

// Test-only controls of the audio layer. Nothing in the shipped behaviour
// sets them: by default an engine opens the sound device (or the null output)
// and no call fails on purpose.
class AudioTestHooks {
public:
    // The output every later VoiceEngine::create() (without an explicit
    // request) opens, until cleared.
    static void setOutputPreference(const OutputRequest& request);
    static void clearOutputPreference();
    static OutputRequest outputPreference();

    // The next `times` calls of `operation` fail with `status` and change
    // nothing.
    static void failNext(AudioOperation operation, AudioResult status, uint32_t times = 1);
    static void clearFailures();
    // Consumes one injected failure of `operation`: its status, or Ok.
    static AudioResult takeFailure(AudioOperation operation);

    // While set, the sound device is gone: an open device stops pulling and
    // reports itself lost, and no device opens, as when a headset is
    // unplugged. Clearing it brings the default device back.
    static void setDeviceLost(bool lost);
    static bool deviceLost();

    // While set, resamplers made from then on interpolate with the short
    // kernel the resampler had before its full one (ShortResamplerTable), so
    // that a benchmark can run the two side by side. Reading faster than a
    // tenth above real time still stretches the full kernel.
    static void setShortResampler(bool enabled);
    static bool shortResampler();

    // Voices made and not yet freed, in every engine (a destroyed voice is
    // freed by its mixer, after the last quantum that could read it). Every
    // voice counts itself in as it is made and out as it is freed.
    static uint32_t liveVoices();
    static void countVoice(int delta);

    // What the mixers' bookkeeping has cost since the last reset, in every
    // engine: the rest checks made (each time an output asks whether it may
    // rest), the voices those checks asked under their lock, the entries of
    // the mixers' voice lists cleared or moved to take destroyed voices out,
    // and the glides out rendered for voices stopped or destroyed while
    // heard.
    struct MixerWork {
        uint64_t restChecks = 0;
        uint64_t voicesAsked = 0;
        uint64_t listSteps = 0;
        uint64_t glidesRendered = 0;
    };
    static MixerWork mixerWork();
    static void resetMixerWork();
    static void countMixerWork(const MixerWork& done);
};

} // namespace Nerova::Sys
