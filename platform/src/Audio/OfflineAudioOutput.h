#pragma once

#include "AudioOutput.h"

namespace Nerova::Sys {

// Plays nothing by itself: the mix advances only when a caller renders it,
// so a test decides exactly how much time passes and reads every sample.
class OfflineAudioOutput final : public AudioOutput {
public:
    AudioResult open(const OutputRequest& request) override;
    OutputFormat agreedFormat() const override { return format_; }
    AudioResult start(AudioRenderer& renderer) override;
    void stop() override { renderer_ = nullptr; }

    // Silence while stopped, like a device that is not pulling.
    void render(float* interleaved, uint32_t frames);

private:
    OutputFormat format_;
    AudioRenderer* renderer_ = nullptr;
};

} // namespace Nerova::Sys
