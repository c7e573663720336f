#pragma once

#include "AudioOutput.h"
#include "NullAudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Nerova::Sys {

// The sound device, watched. When the device goes away (a headset unplugged,
// a Bluetooth device dropping) the mix goes on at real-time pace on the null
// output, so playing sounds advance and end as they would have; meanwhile the
// default device is asked for again now and then, and the mix moves back to
// it once one opens. The format never changes on the way: the device is
// opened again at the one first agreed.
class FailoverAudioOutput final : public AudioOutput {
public:
    explicit FailoverAudioOutput(std::unique_ptr<AudioOutput> device);
    ~FailoverAudioOutput() override;
    // Fails when the device does not open: nothing stands in from the start.
    AudioResult open(const OutputRequest& request) override;
    OutputFormat agreedFormat() const override { return m_device->agreedFormat(); }
    AudioResult start(AudioRenderer& renderer) override;
    void stop() override;
    // True while the null output plays in the device's place.
    bool lost() const override { return m_standingIn.load(); }

private:
    void watch(AudioRenderer& renderer);
    // Called by the watch thread only.
    void standIn(AudioRenderer& renderer);
    void moveBack(AudioRenderer& renderer);

    std::unique_ptr<AudioOutput> m_device;
    NullAudioOutput m_null;
    OutputRequest m_agreed;
    std::atomic<bool> m_standingIn{false};
    std::thread m_watcher;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

} // namespace Nerova::Sys
