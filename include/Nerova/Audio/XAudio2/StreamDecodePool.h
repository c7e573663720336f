// Worker threads on which streaming players decode their next buffer ahead
// of need, so that the polling thread only hands finished buffers to the
// voices. Threads start as work arrives, one per core at most, and sleep
// while there is none. The device owns the pool; its players hold the
// device, so the pool outlives every job it was given.
#pragma once

#include <Nerova/Base/NonCopyable.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Nerova {

class StreamReadAhead;

class StreamDecodePool : public NonCopyable {
public:
    StreamDecodePool();
    /// Ends and joins the threads; jobs still queued are not run.
    ~StreamDecodePool() override;

    /// Queues the job; a thread runs it unless its player takes it first.
    void submit(std::shared_ptr<StreamReadAhead> job);

    /// Threads started so far (for the benchmarks and tests).
    std::size_t getThreadCount();

private:
    void workerLoop();

    std::mutex m_mutex;
    std::condition_variable m_workQueued;
    std::deque<std::shared_ptr<StreamReadAhead>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_maxThreads;
    std::size_t m_idleThreads = 0;
    bool m_ending = false;
};

} // namespace Nerova
