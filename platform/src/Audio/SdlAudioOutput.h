#pragma once

#include "AudioOutput.h"

#include <cstdint>

namespace Nerova::Sys {

// The sound device, through SDL's audio API: float samples at the device's
// own rate and channel count (at most eight channels). SDL chooses the
// driver and the device as it always does.
class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override;
    AudioResult open(const OutputRequest& request) override;
    OutputFormat agreedFormat() const override { return format_; }
    AudioResult start(AudioRenderer& renderer) override;
    void stop() override;

private:
    static void callback(void* self, uint8_t* stream, int bytes);
    void close();

    OutputFormat format_;
    uint32_t device_ = 0;
    bool subsystem_ = false;
    AudioRenderer* renderer_ = nullptr;
};

} // namespace Nerova::Sys
