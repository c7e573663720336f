/*
 * Gives each thread a message queue, kept in the window registry under its mutex. postMessage()
 * appends to the queue of the thread that owns the window; that thread takes the message out with
 * getMessage() or peekMessage() and passes it to dispatchMessage(), which calls the window's
 * procedure. sendMessage() bypasses the queue and runs the procedure at once on the calling
 * thread.
 */
#include <NerovaSys/Window/MessageQueue.h>
#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/Windows.h>

#include "WindowRegistry.h"

#include <algorithm>

namespace Nerova::Sys {

using Detail::WindowRecord;
using Detail::WindowRegistry;

bool postMessage(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam)
{
    WindowRegistry& registry = WindowRegistry::instance();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        std::thread::id owner = std::this_thread::get_id();
        if (window != nullptr) {
            const WindowRecord* record = registry.findWindow(window);
            if (record == nullptr) {
                setLastError(SystemError::InvalidWindowHandle);
                return false;
            }
            owner = record->owner;
        }
        registry.queueOf(owner).push_back(Message{window, id, wParam, lParam});
    }
    // All threads wait on one condition variable, so waking a single one could pick a thread whose
    // queue is still empty and leave the owner asleep.
    registry.messagePosted.notify_all();
    return true;
}

void postQuitMessage(int exitCode)
{
    postMessage(nullptr, Msg::Quit, static_cast<WParam>(static_cast<std::intptr_t>(exitCode)), 0);
}

MessageResult sendMessage(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam)
{
    WindowProc procedure = nullptr;
    {
        WindowRegistry& registry = WindowRegistry::instance();
        std::lock_guard<std::mutex> lock(registry.mutex);
        const WindowRecord* record = registry.findWindow(window);
        if (record == nullptr) {
            setLastError(SystemError::InvalidWindowHandle);
            return 0;
        }
        // Copied out so that the call below runs without the lock; a procedure that posts or sends
        // a message locks the same mutex again.
        procedure = record->procedure;
    }
    return procedure(window, id, wParam, lParam);
}

bool peekMessage(Message& message, PeekMode mode, WindowHandle filter)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto& queue = registry.queueOf(std::this_thread::get_id());
    // With a filter, a matching message is taken from behind others, which stay queued in their
    // order.
    auto it = std::find_if(queue.begin(), queue.end(),
        [&](const Message& m) { return filter == nullptr || m.window == filter; });
    if (it == queue.end()) return false;
    message = *it;
    if (mode == PeekMode::Remove) queue.erase(it);
    return true;
}

bool getMessage(Message& message)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::unique_lock<std::mutex> lock(registry.mutex);
    auto& queue = registry.queueOf(std::this_thread::get_id());
    registry.messagePosted.wait(lock, [&] { return !queue.empty(); });
    message = queue.front();
    queue.pop_front();
    // The quit message is removed and copied out like any other, so after false the caller finds
    // the exit code in wParam.
    return message.id != Msg::Quit;
}

bool translateMessage(const Message& /*message*/) { return false; }

MessageResult dispatchMessage(const Message& message)
{
    if (message.window == nullptr || !isWindow(message.window)) return 0;
    return sendMessage(message.window, message.id, message.wParam, message.lParam);
}

MessageResult defaultWindowProc(WindowHandle window, std::uint32_t id, WParam /*wParam*/, LParam /*lParam*/)
{
    if (id == Msg::Close) destroyWindow(window);
    return 0;
}

std::size_t pendingMessageCount()
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.queueOf(std::this_thread::get_id()).size();
}

} // namespace Nerova::Sys
