#include <Nerova/Threading/DelegateThread.h>

#include <utility>

namespace Nerova::Threading {

DelegateThread::~DelegateThread() { joinQuietly(); }

void DelegateThread::start(Delegate<void()> body)
{
    // Join a previous run first, so its body is not replaced while it runs.
    Thread::wait();
    m_body = std::move(body);
    Thread::start();
}

void DelegateThread::run() { m_body.call(); }

} // namespace Nerova::Threading
