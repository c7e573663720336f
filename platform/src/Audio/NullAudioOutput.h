#pragma once

#include "AudioOutput.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Nerova::Sys {

// Consumes the mix at real-time pace and throws it away, so that playback
// advances and ends as it would on a device when there is none.
//
// Its thread counts the frames that real time allows since it started and
// renders exactly those, in whole quanta, and sleeps until the next quantum
// is due; whole seconds are folded back into the start time so the count
// neither drifts nor grows without bound. While the renderer has nothing to
// play the thread sleeps until it has; the silent stretch is not made up:
// the count starts again with a quantum due at once.
class NullAudioOutput final : public AudioOutput, private RenderWaker {
public:
    ~NullAudioOutput() override;
    AudioResult open(const OutputRequest& request) override;
    OutputFormat agreedFormat() const override { return m_format; }
    AudioResult start(AudioRenderer& renderer) override;
    void stop() override;

private:
    void run(AudioRenderer& renderer);
    void wake() override;

    OutputFormat m_format;
    uint32_t m_block = 0;
    std::vector<float> m_sink; // one quantum of the mix, thrown away
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_woken = false; // the renderer has something again since the thread began to rest
};

} // namespace Nerova::Sys
