#pragma once

#include "AudioOutput.h"

#include <atomic>
#include <cstdint>

namespace Nerova::Sys {

// The system's default sound device, through SDL's audio API: float samples
// at the rate and channel count asked for, which SDL converts to what the
// device plays. SDL chooses the driver as it always does.
class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override;
    AudioResult open(const OutputRequest& request) override;
    AudioResult reset(const OutputRequest& request) override;
    OutputFormat agreedFormat() const override { return m_format; }
    AudioResult start(AudioRenderer& renderer) override;
    void stop() override;
    // The device was removed, or it has stopped pulling while started.
    bool lost() const override;
    // SDL keeps its error text per thread, and frees it on its own threads only.
    void releaseThreadState() override;

private:
    static void callback(void* self, uint8_t* stream, int bytes);
    void close();
    static int64_t now();

    OutputFormat m_format;
    uint32_t m_device = 0;
    bool m_subsystem = false;
    AudioRenderer* m_renderer = nullptr;
    std::atomic<int64_t> m_startedAt{0}; // 0 while stopped
    std::atomic<int64_t> m_lastPull{0};
};

} // namespace Nerova::Sys
