// Windows of the layer: creation and destruction, outer and client
// rectangles, styles, visibility and activation on the virtual screen.
//
// A window belongs to the thread that created it: messages posted to it go
// to that thread's queue. Calls that change a window send the messages that
// report the change (Create, Size, Activate, Destroy) to its procedure
// before they return, on the calling thread and without any lock held.
#pragma once

#include <NerovaSys/Window/WindowStyles.h>
#include <NerovaSys/Window/WindowTypes.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Nerova::Sys {

struct WindowCreateDesc {
    std::uint32_t exStyle = 0;
    std::u16string_view className;
    std::u16string_view title;
    std::uint32_t style = 0;
    std::int32_t x = 0; ///< outer rectangle; UseDefault lets the layer choose
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    WindowHandle parent = nullptr;
    ModuleHandle module = nullptr;
    void* param = nullptr;
};

/// Creates a window of a registered class. Its procedure receives Create
/// (lParam: the address of the desc) and then Size before this returns; a
/// Create answered with -1 cancels creation. Returns null with the last
/// error set on failure (SystemError::CannotFindWindowClass).
WindowHandle createWindow(const WindowCreateDesc& desc);

/// Sends Activate (inactive) when it is the active window, then Destroy,
/// then removes the window, its properties, its posted messages and the
/// mouse capture it holds.
bool destroyWindow(WindowHandle window);

/// Whether the handle names a live window of the layer.
bool isWindow(WindowHandle window);

/// Queries; a host window answers as a window of size 0x0 at the origin.
bool getWindowRect(WindowHandle window, Rect& outer);
bool getClientRect(WindowHandle window, Rect& client); ///< left and top are 0
bool screenToClient(WindowHandle window, Point& point);
bool clientToScreen(WindowHandle window, Point& point);
bool isWindowVisible(WindowHandle window);

/// Moves and sizes the outer rectangle (see WindowPos); sends Size when the
/// client size changes. Fails for handles that name no window of the layer.
bool setWindowPos(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
    std::int32_t height, std::uint32_t flags);

/// Styles. A changed style keeps the outer rectangle; the client rectangle
/// follows the new frame at once. The setters return the previous value, or
/// 0 with the last error set.
std::uint32_t windowStyle(WindowHandle window);
std::uint32_t windowExStyle(WindowHandle window);
std::uint32_t setWindowStyle(WindowHandle window, std::uint32_t style);
std::uint32_t setWindowExStyle(WindowHandle window, std::uint32_t exStyle);

std::u16string windowTitle(WindowHandle window);
std::u16string windowClassName(WindowHandle window);

/// Shows or hides a window; showing activates it, hiding the active window
/// leaves none active. Returns whether it was visible before.
bool showWindow(WindowHandle window, ShowCommand command);

/// Makes the window the active one (Activate to the old and the new one).
bool setForegroundWindow(WindowHandle window);
WindowHandle activeWindow();

/// Marks the client area as painted. A window needs painting from creation
/// and after each size change until this is called.
bool validateRect(WindowHandle window, const Rect* rect);
bool needsPaint(WindowHandle window);

/// The virtual screen's size.
std::int32_t screenWidth();
std::int32_t screenHeight();

} // namespace Nerova::Sys
