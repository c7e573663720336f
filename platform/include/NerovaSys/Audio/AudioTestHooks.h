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

    // Renders the most recently created offline engine that still exists (for
    // tests whose engine is owned by code they cannot reach). InvalidCall
    // when there is none.
    static AudioResult renderOffline(float* interleaved, uint32_t frames);
};

} // namespace Nerova::Sys
