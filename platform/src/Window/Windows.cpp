/*
 * Creates, destroys, places, shows and queries windows. Functions that send messages change the
 * record under the registry mutex, gather the messages, and call the procedures only after
 * unlocking. Any such call may destroy the window, so code that continues afterwards looks the
 * handle up again instead of keeping a record pointer. Simple getters and setters go through
 * withWindow, which reports unknown handles in the last error.
 */
#include <NerovaSys/Window/MessageQueue.h>
#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/WindowStyles.h>
#include <NerovaSys/Window/WindowTestHooks.h>
#include <NerovaSys/Window/Windows.h>

#include "WindowRegistry.h"

#include <algorithm>
#include <atomic>

namespace Nerova::Sys {

using Detail::PendingSend;
using Detail::WindowRecord;
using Detail::WindowRegistry;
using Detail::withWindow;

namespace {

// Where a window goes, and how large it is, when its creator lets the layer
// choose.
constexpr std::int32_t DefaultX = 64;
constexpr std::int32_t DefaultY = 64;
constexpr std::int32_t DefaultWidth = VirtualScreenWidth * 3 / 4;
constexpr std::int32_t DefaultHeight = VirtualScreenHeight * 3 / 4;

// Zero means no failure is pending. The value is shared by all threads, so the next creation on
// any of them consumes it.
std::atomic<std::uint32_t> injectedCreationFailure{0};

PendingSend sizeMessage(WindowHandle window, const WindowRecord& record)
{
    const Rect client = record.clientRect();
    return PendingSend{
        window, record.procedure, Msg::Size, SizeRestored, packLParam(client.width(), client.height())};
}

} // namespace

void failNextWindowCreationForTesting(std::uint32_t errorCode) { injectedCreationFailure.store(errorCode); }

// The window is registered first, then hears Create, Size and, if it is to be visible, Activate.
// The handle is therefore usable inside the procedure from the first message on. Null is returned
// if the window does not survive these calls.
WindowHandle createWindow(const WindowCreateDesc& desc)
{
    // The exchange reads and clears in one step, so one injected code fails exactly one creation.
    if (const std::uint32_t failure = injectedCreationFailure.exchange(0); failure != 0) {
        setLastError(failure);
        return nullptr;
    }
    WindowRegistry& registry = WindowRegistry::instance();
    WindowHandle handle = nullptr;
    WindowProc procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const Detail::WindowClassRecord* windowClass = registry.findClass(desc.className);
        if (windowClass == nullptr) {
            setLastError(SystemError::CannotFindWindowClass);
            return nullptr;
        }
        auto record = std::make_unique<WindowRecord>();
        // Takes the spelling used at registration, not the one in the request.
        record->className = windowClass->name;
        // The procedure is copied twice: into the record for later messages, and into a local for
        // the Create call made after the lock is gone.
        record->procedure = procedure = windowClass->procedure;
        record->title = desc.title;
        // Visibility lives in its own field, so the bit is removed here and merged back by
        // windowStyle. The window starts hidden until showWindow runs below.
        record->style = desc.style & ~WindowStyle::Visible;
        record->exStyle = desc.exStyle;
        const std::int32_t x = desc.x == UseDefault ? DefaultX : desc.x;
        // The default is chosen for the pair by x alone: with x at UseDefault and y at 300 the
        // window goes to (64, 64). Width decides for height in the same way.
        const std::int32_t y = desc.x == UseDefault ? DefaultY : desc.y;
        const std::int32_t width = desc.width == UseDefault ? DefaultWidth : std::max(0, desc.width);
        const std::int32_t height = desc.width == UseDefault ? DefaultHeight : std::max(0, desc.height);
        record->outer = Rect{x, y, x + width, y + height};
        record->owner = std::this_thread::get_id();
        // The record's address is the handle: unique while the window lives and
        // never a value a host could hold for a window of its own.
        handle = record.get();
        registry.windows.emplace(handle, std::move(record));
    }
    // Sent before the creator can attach anything to the window, as its
    // procedure must expect.
    if (procedure(handle, Msg::Create, 0, reinterpret_cast<LParam>(&desc)) == -1) {
        destroyWindow(handle);
        // Set after destroyWindow, because the procedure runs again there and could overwrite the
        // code.
        setLastError(SystemError::InvalidParameter);
        return nullptr;
    }
    std::vector<PendingSend> sends;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        // The Create handler may already have destroyed the window; then there is no size to
        // report.
        if (WindowRecord* record = registry.findWindow(handle)) sends.push_back(sizeMessage(handle, *record));
    }
    Detail::deliver(sends);
    if (desc.style & WindowStyle::Visible) showWindow(handle, ShowCommand::Show);
    // The Size or Activate handlers may have destroyed the window too, and the creator must not
    // receive a dead handle.
    if (!isWindow(handle)) {
        setLastError(SystemError::InvalidWindowHandle);
        return nullptr;
    }
    return handle;
}

// Works in two phases: mark the record and send the farewell messages, then remove the window.
// Between them the handle still works, so the procedure can read its properties, title and
// rectangles during Destroy.
bool destroyWindow(WindowHandle window)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::vector<PendingSend> sends;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        WindowRecord* record = registry.findWindow(window);
        if (record == nullptr || record->destroying) {
            setLastError(SystemError::InvalidWindowHandle);
            return false;
        }
        // Makes a second destroyWindow on this handle fail, for example one called from the
        // Destroy handler. It also ensures that only one call reaches the removal below, so the
        // find there succeeds.
        record->destroying = true;
        // Queues the Inactive message ahead of Destroy.
        if (registry.active == window) registry.activate(nullptr, sends);
        sends.push_back(PendingSend{window, record->procedure, Msg::Destroy, 0, 0});
    }
    // The window stays valid while it hears of its end.
    for (const PendingSend& s : sends) s.procedure(s.window, s.id, s.wParam, s.lParam);
    // Declared outside the locked block so that the record is freed after the mutex is released.
    std::unique_ptr<WindowRecord> dead;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.windows.find(window);
        dead = std::move(it->second);
        registry.windows.erase(it);
        // The procedure may have made the window active again while handling its last messages.
        // The field is simply cleared, as no one is left to tell.
        if (registry.active == window) registry.active = nullptr;
        if (registry.capture == window) registry.capture = nullptr;
        // Posted messages are purged from the queues of all threads. Handles are record addresses,
        // which a later window may reuse, so a leftover message could otherwise reach the wrong
        // window.
        for (auto& queue : registry.queues) {
            auto& messages = queue.second;
            messages.erase(std::remove_if(messages.begin(), messages.end(),
                               [&](const Message& m) { return m.window == window; }),
                messages.end());
        }
    }
    return true;
}

bool isWindow(WindowHandle window)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.findWindow(window) != nullptr;
}

// An unknown handle gives a default Rect and still returns true, without touching the last error.
bool getWindowRect(WindowHandle window, Rect& outer)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const WindowRecord* record = registry.findWindow(window);
    outer = record != nullptr ? record->outer : Rect{};
    return true;
}

bool getClientRect(WindowHandle window, Rect& client)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const WindowRecord* record = registry.findWindow(window);
    client = record != nullptr ? record->clientRect() : Rect{};
    return true;
}

// Subtracts the client origin, which lies inside the outer corner by the frame insets. For a
// handle outside the layer the point stays unchanged.
bool screenToClient(WindowHandle window, Point& point)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (const WindowRecord* record = registry.findWindow(window)) {
        const Point origin = record->clientOrigin();
        point.x -= origin.x;
        point.y -= origin.y;
    }
    return true;
}

bool clientToScreen(WindowHandle window, Point& point)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (const WindowRecord* record = registry.findWindow(window)) {
        const Point origin = record->clientOrigin();
        point.x += origin.x;
        point.y += origin.y;
    }
    return true;
}

bool isWindowVisible(WindowHandle window)
{
    bool visible = false;
    withWindow(window, [&](const WindowRecord& r) { visible = r.visible; });
    return visible;
}

// Move and size are applied separately to a copy of the outer rectangle. Visibility changes here
// neither activate nor deactivate the window; that is left to showWindow.
bool setWindowPos(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
    std::int32_t height, std::uint32_t flags)
{
    std::vector<PendingSend> sends;
    const bool found = withWindow(window, [&](WindowRecord& r) {
        const Rect before = r.clientRect();
        Rect outer = r.outer;
        // Moving keeps the current size; the resize below then starts from the corner already
        // moved.
        if (!(flags & WindowPos::NoMove)) outer = Rect{x, y, x + outer.width(), y + outer.height()};
        if (!(flags & WindowPos::NoSize))
            outer =
                Rect{outer.left, outer.top, outer.left + std::max(0, width), outer.top + std::max(0, height)};
        r.outer = outer;
        if (flags & WindowPos::ShowWindow) r.visible = true;
        // Tested last, so hiding wins if both flags are given.
        if (flags & WindowPos::HideWindow) r.visible = false;
        // Client rectangles start at (0, 0), so a pure move compares equal and sends nothing. A
        // resize that leaves the client area empty before and after is also silent.
        if (!(r.clientRect() == before)) {
            r.needsPaint = true;
            sends.push_back(sizeMessage(window, r));
        }
    });
    Detail::deliver(sends);
    return found;
}

// Returns 0 for an unknown handle, which a hidden window without style bits can also give.
std::uint32_t windowStyle(WindowHandle window)
{
    std::uint32_t style = 0;
    withWindow(
        window, [&](const WindowRecord& r) { style = r.style | (r.visible ? WindowStyle::Visible : 0); });
    return style;
}

std::uint32_t windowExStyle(WindowHandle window)
{
    std::uint32_t exStyle = 0;
    withWindow(window, [&](const WindowRecord& r) { exStyle = r.exStyle; });
    return exStyle;
}

// Splits the Visible bit off again, the reverse of windowStyle, and returns the old combined
// value. The outer rectangle is kept and no message is sent, so a new frame changes the client
// size without a Size message.
std::uint32_t setWindowStyle(WindowHandle window, std::uint32_t style)
{
    std::uint32_t previous = 0;
    withWindow(window, [&](WindowRecord& r) {
        previous = r.style | (r.visible ? WindowStyle::Visible : 0);
        r.style = style & ~WindowStyle::Visible;
        r.visible = (style & WindowStyle::Visible) != 0;
    });
    return previous;
}

std::uint32_t setWindowExStyle(WindowHandle window, std::uint32_t exStyle)
{
    std::uint32_t previous = 0;
    withWindow(window, [&](WindowRecord& r) {
        previous = r.exStyle;
        r.exStyle = exStyle;
    });
    return previous;
}

// The string is copied under the lock, so the result stays valid whatever happens to the window.
std::u16string windowTitle(WindowHandle window)
{
    std::u16string title;
    withWindow(window, [&](const WindowRecord& r) { title = r.title; });
    return title;
}

std::u16string windowClassName(WindowHandle window)
{
    std::u16string name;
    withWindow(window, [&](const WindowRecord& r) { name = r.className; });
    return name;
}

// Returns the earlier visibility, not success: false means the window was hidden or the handle is
// unknown.
bool showWindow(WindowHandle window, ShowCommand command)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::vector<PendingSend> sends;
    bool wasVisible = false;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        WindowRecord* record = registry.findWindow(window);
        if (record == nullptr) {
            setLastError(SystemError::InvalidWindowHandle);
            return false;
        }
        wasVisible = record->visible;
        record->visible = command == ShowCommand::Show;
        // Showing also activates, even if the window was already visible. Hiding the active window
        // leaves none active; no successor is picked.
        if (command == ShowCommand::Show)
            registry.activate(window, sends);
        else if (registry.active == window)
            registry.activate(nullptr, sends);
    }
    Detail::deliver(sends);
    return wasVisible;
}

// Activates the window without making it visible.
bool setForegroundWindow(WindowHandle window)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::vector<PendingSend> sends;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        if (registry.findWindow(window) == nullptr) {
            setLastError(SystemError::InvalidWindowHandle);
            return false;
        }
        registry.activate(window, sends);
    }
    Detail::deliver(sends);
    return true;
}

WindowHandle activeWindow()
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.active;
}

// The rectangle is ignored: needsPaint is one flag per window, so any call validates the whole
// window.
bool validateRect(WindowHandle window, const Rect* /*rect*/)
{
    return withWindow(window, [](WindowRecord& r) { r.needsPaint = false; });
}

bool needsPaint(WindowHandle window)
{
    bool paint = false;
    withWindow(window, [&](const WindowRecord& r) { paint = r.needsPaint; });
    return paint;
}

std::int32_t screenWidth() { return VirtualScreenWidth; }

std::int32_t screenHeight() { return VirtualScreenHeight; }

} // namespace Nerova::Sys
