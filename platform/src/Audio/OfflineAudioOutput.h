#pragma once

#include "AudioOutput.h"

namespace Nerova::Sys {

// Plays nothing by itself: like a loopback device, the mix advances only when
// a caller renders it (VoiceEngine::renderOffline pulls from the mixer), so a
// test decides exactly how much time passes and reads every sample.
class OfflineAudioOutput final : public AudioOutput {
public:
    AudioResult open(const OutputRequest& request) override;
    OutputFormat agreedFormat() const override { return m_format; }
    AudioResult start(AudioRenderer&) override { return AudioStatus::Ok; }
    void stop() override { }

private:
    OutputFormat m_format;
};

} // namespace Nerova::Sys
