#include <Nerova/Audio/XAudio2/StreamDecodePool.h>

#include <Nerova/Audio/XAudio2/StreamReadAhead.h>

#include <algorithm>

namespace Nerova {

StreamDecodePool::StreamDecodePool() : m_maxThreads(std::max(1u, std::thread::hardware_concurrency())) { }

StreamDecodePool::~StreamDecodePool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        m_queue.clear();
    }
    m_workQueued.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void StreamDecodePool::submit(std::shared_ptr<StreamReadAhead> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
        // A thread more only when every one is busy: a few streamed sounds
        // keep one or two threads, a thousand keep every core.
        if (m_idleThreads == 0 && m_threads.size() < m_maxThreads) {
            try {
                m_threads.emplace_back([this] { workerLoop(); });
            } catch (...) {
                // Without a new thread the queued read is decoded by the
                // threads there are, or by its player when it needs it.
            }
        }
    }
    m_workQueued.notify_one();
}

std::size_t StreamDecodePool::getThreadCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size();
}

void StreamDecodePool::workerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idleThreads;
        m_workQueued.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        --m_idleThreads;
        if (m_ending) {
            return;
        }
        std::shared_ptr<StreamReadAhead> job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        job->runOnWorker();
        job.reset();
        lock.lock();
    }
}

} // namespace Nerova
