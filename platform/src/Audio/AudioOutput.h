#pragma once

#include "AudioRenderer.h"

#include <NerovaSys/Audio/AudioResult.h>
#include <NerovaSys/Audio/OutputRequest.h>

#include <cstdint>
#include <string>

namespace Nerova::Sys {

// The format an output plays, as agreed when it was opened.
struct OutputFormat {
    uint32_t sampleRate = 48000;
    uint32_t channels = 2;
    std::string deviceId;
    std::string displayName;
};

// An output plays the rate and channel count it is asked for; this refuses
// what the mixer cannot mix.
AudioResult checkRequestedFormat(const OutputRequest& request);

// One way of playing the mix: the sound device, the null output or the
// offline output. The voice engine knows no more of its output than this.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual AudioResult open(const OutputRequest& request) = 0;
    // Agrees a format again on an opened, stopped output. A device is opened
    // anew: after a loss the default device may be another one.
    virtual AudioResult reset(const OutputRequest& request) { return open(request); }
    // The rate and channel count the opened output plays.
    virtual OutputFormat agreedFormat() const = 0;
    // Begins pulling from `renderer`, from the output's own thread if it has
    // one. Stop returns once no pull is running and none will start.
    virtual AudioResult start(AudioRenderer& renderer) = 0;
    virtual void stop() = 0;
    // True once the device behind the output has gone away (unplugged,
    // dropped by its driver): it pulls no more, or something stands in.
    virtual bool lost() const { return false; }
    // Called on a thread of the audio layer's own that has called the output,
    // just before the thread ends: what the device library keeps per thread
    // goes with it.
    virtual void releaseThreadState() { }
};

} // namespace Nerova::Sys
