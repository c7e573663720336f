#include <Nerova/Platform/Win32UserHostWindow.h>

#include <NerovaSys/Window/Windows.h>

namespace Nerova::Platform {

Win32UserHostWindow::Win32UserHostWindow(Win32WindowManager* manager, Sys::WindowHandle window) :
    Win32WindowBase(manager), m_windowHandle(window)
{ }

WindowSize Win32UserHostWindow::getSize()
{
    // The host may resize its window at any time, so ask each time.
    Sys::Rect client;
    if (!Sys::getClientRect(m_windowHandle, client)) {
        client = Sys::Rect{};
    }
    m_width = client.right;
    m_height = client.bottom;
    return WindowSize{m_width, m_height};
}

} // namespace Nerova::Platform
