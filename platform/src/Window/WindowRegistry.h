// Internal state of the window layer: the class registry, the live windows,
// the per-thread queues and the activation and capture of the process. One
// mutex guards all of it; window procedures are always called with it
// released, so a procedure may call back into the layer.
#pragma once

#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowClasses.h>
#include <NerovaSys/Window/WindowTypes.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Nerova::Sys::Detail {

/// ASCII-only case folding, the same in every locale, for class and
/// property names.
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b);

struct WindowClassRecord {
    std::u16string name;
    std::uint16_t atom = 0;
    std::uint32_t style = 0;
    WindowProc procedure = nullptr;
    ModuleHandle module = nullptr;
    IconHandle icon = nullptr;
    CursorHandle cursor = nullptr;
    std::intptr_t background = 0;
};

struct WindowRecord {
    std::u16string className;
    WindowProc procedure = nullptr;
    std::u16string title;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    Rect outer;
    bool visible = false;
    bool needsPaint = true;
    bool destroying = false;
    std::thread::id owner;
    std::vector<std::pair<std::u16string, void*>> properties;

    Rect clientRect() const; ///< in client coordinates (left and top 0)
    Point clientOrigin() const; ///< the client area's top left on the screen
};

/// A message to send once the lock is released.
struct PendingSend {
    WindowHandle window;
    WindowProc procedure;
    std::uint32_t id;
    WParam wParam;
    LParam lParam;
};

class WindowRegistry {
public:
    static WindowRegistry& instance();

    std::mutex mutex;
    std::condition_variable messagePosted;
    std::vector<WindowClassRecord> classes;
    std::uint16_t nextAtom = 0xC000;
    std::unordered_map<WindowHandle, std::unique_ptr<WindowRecord>> windows;
    std::unordered_map<std::thread::id, std::deque<Message>> queues;
    WindowHandle active = nullptr;
    WindowHandle capture = nullptr;

    // The callers hold the mutex.
    WindowClassRecord* findClass(std::u16string_view name);
    WindowRecord* findWindow(WindowHandle window); ///< null for host windows
    std::deque<Message>& queueOf(std::thread::id thread);
    /// Makes `window` (or none) the active window; fills the Activate
    /// messages that report it.
    void activate(WindowHandle window, std::vector<PendingSend>& sends);

    void forgetQueue(std::thread::id thread);

private:
    WindowRegistry() = default;
};

/// Calls the procedures of `sends` in order; the caller holds no lock.
void deliver(const std::vector<PendingSend>& sends);

/// Runs `use` on the window's record under the lock; false (with the last
/// error set) when the handle names no window of the layer.
template <typename Function>
bool withWindow(WindowHandle window, Function&& use)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    WindowRecord* record = registry.findWindow(window);
    if (record == nullptr) {
        setLastError(SystemError::InvalidWindowHandle);
        return false;
    }
    use(*record);
    return true;
}

} // namespace Nerova::Sys::Detail
