/*
 * Implements the shared state beneath the window functions: lookups of classes and windows,
 * per-thread message queues, and activation. Callers take the mutex, look up or change records,
 * and let activate collect messages in a list. They pass that list to deliver after unlocking,
 * because the mutex is not recursive and a window procedure may call back into the layer.
 */
#include "WindowRegistry.h"

#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/WindowStyles.h>

#include <algorithm>

namespace Nerova::Sys::Detail {

namespace {

char16_t foldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

/// Drops a thread's queue when the thread ends, so queues of finished
/// threads do not pile up.
struct QueueOwner {
    // Stays false on threads that never asked for their own queue, so their exit skips the lock
    // and the lookup.
    bool registered = false;
    ~QueueOwner()
    {
        if (registered) WindowRegistry::instance().forgetQueue(std::this_thread::get_id());
    }
};
thread_local QueueOwner queueOwner;

} // namespace

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // The size test must come first, since std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
        return foldAscii(x) == foldAscii(y);
    });
}

// A window smaller than its frame gets an empty client area, never a negative size.
Rect WindowRecord::clientRect() const
{
    const FrameInsets f = frameInsets(style, exStyle);
    return Rect{
        0, 0, std::max(0, outer.width() - f.left - f.right), std::max(0, outer.height() - f.top - f.bottom)};
}

Point WindowRecord::clientOrigin() const
{
    const FrameInsets f = frameInsets(style, exStyle);
    return Point{outer.left + f.left, outer.top + f.top};
}

WindowRegistry& WindowRegistry::instance()
{
    // Never destroyed: engine objects released by static destructors at exit
    // may still unregister classes and destroy windows.
    static WindowRegistry* registry = new WindowRegistry;
    return *registry;
}

// The pointer goes into a vector, so it is valid only until a class is added or removed; use it
// under the same lock.
WindowClassRecord* WindowRegistry::findClass(std::u16string_view name)
{
    auto it = std::find_if(classes.begin(), classes.end(),
        [&](const WindowClassRecord& c) { return equalsIgnoringCase(c.name, name); });
    return it == classes.end() ? nullptr : &*it;
}

WindowRecord* WindowRegistry::findWindow(WindowHandle window)
{
    if (window == nullptr) return nullptr;
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.get();
}

std::deque<Message>& WindowRegistry::queueOf(std::thread::id thread)
{
    // Only the calling thread's flag can be set here, as queueOwner is thread-local. The lookup
    // below creates an empty queue on first use.
    if (thread == std::this_thread::get_id()) queueOwner.registered = true;
    return queues[thread];
}

// Takes the mutex itself, unlike queueOf, so it must not be called with the lock held.
void WindowRegistry::forgetQueue(std::thread::id thread)
{
    std::lock_guard<std::mutex> lock(mutex);
    queues.erase(thread);
}

void WindowRegistry::activate(WindowHandle window, std::vector<PendingSend>& sends)
{
    if (active == window) return;
    WindowHandle previous = active;
    // Changed before any message goes out, so procedures already see the new active window. The
    // old window is told first, then the new one; a null handle on either side adds no message.
    active = window;
    if (WindowRecord* old = findWindow(previous))
        sends.push_back(
            {previous, old->procedure, Msg::Activate, Inactive, reinterpret_cast<LParam>(window)});
    if (WindowRecord* now = findWindow(window))
        sends.push_back({window, now->procedure, Msg::Activate, Active, reinterpret_cast<LParam>(previous)});
}

void deliver(const std::vector<PendingSend>& sends)
{
    WindowRegistry& registry = WindowRegistry::instance();
    for (const PendingSend& s : sends) {
        // An earlier message of the batch may have destroyed the window.
        {
            std::lock_guard<std::mutex> lock(registry.mutex);
            if (registry.findWindow(s.window) == nullptr) continue;
        }
        // The lock taken for the check is released by now, so the procedure may create, destroy or
        // activate windows.
        s.procedure(s.window, s.id, s.wParam, s.lParam);
    }
}

} // namespace Nerova::Sys::Detail
