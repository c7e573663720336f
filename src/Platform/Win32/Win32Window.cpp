/*
 * Holds a system window and its accelerator table, switches the window between windowed and
 * full-screen form, and destroys both handles at the end. The client size and style known at
 * construction are what leaving full screen goes back to.
 */
#include <Nerova/Platform/Win32Window.h>
#include <Nerova/Platform/Win32WindowManager.h>

#include <NerovaSys/Window/WindowProperties.h>
#include <NerovaSys/Window/WindowStyles.h>
#include <NerovaSys/Window/Windows.h>

#include "SystemText.h"

namespace Nerova::Platform {

Win32Window::Win32Window(Win32WindowManager* manager, Sys::WindowHandle window, uint32_t windowedStyle,
    Sys::AcceleratorHandle accelerators, const String& title) :
    Win32WindowBase(manager),
    m_title(title), m_windowHandle(window), m_accelerators(accelerators), m_windowedStyle(windowedStyle)
{
    Sys::Rect client;
    Sys::getClientRect(window, client);
    m_clientWidth = m_windowedClientWidth = client.width();
    m_clientHeight = m_windowedClientHeight = client.height();
}

Win32Window::~Win32Window()
{
    // Untie the system window first: the messages its destruction sends must
    // not reach an engine window that is half gone.
    Sys::removeWindowProperty(m_windowHandle, Detail::toSystemText(Win32WindowManager::WindowPropertyName));
    Sys::destroyWindow(m_windowHandle);
    // The table is optional: a null handle means that there is none to destroy.
    if (m_accelerators != nullptr) {
        Sys::destroyAcceleratorTable(m_accelerators);
    }
}

void Win32Window::setFullScreenEnabled(bool enabled)
{
    if (enabled) {
        m_isFullScreen = true;
        Sys::setWindowStyle(m_windowHandle, Sys::WindowStyle::Popup);
        Sys::setWindowExStyle(m_windowHandle, Sys::WindowExStyle::Left);
        m_clientWidth = Sys::screenWidth();
        m_clientHeight = Sys::screenHeight();
        Sys::setForegroundWindow(m_windowHandle);
        // The client size has just been set to the screen's, so both offsets come to 0, as in
        // (1920 - 1920) / 2.
        Sys::setWindowPos(m_windowHandle, (Sys::screenWidth() - m_clientWidth) / 2,
            (Sys::screenHeight() - m_clientHeight) / 2, m_clientWidth, m_clientHeight,
            Sys::WindowPos::ShowWindow);
    } else {
        m_isFullScreen = false;
        // The style goes back before the resize, because the frame it brings decides how much
        // larger than its client area the window must be.
        Sys::setWindowStyle(m_windowHandle, m_windowedStyle);
        Win32WindowManager::resizeClientArea(m_windowHandle, m_windowedClientWidth, m_windowedClientHeight);
        Win32WindowManager::centreOnScreen(m_windowHandle);
        m_clientWidth = m_windowedClientWidth;
        m_clientHeight = m_windowedClientHeight;
    }
}

void Win32Window::setVisible(bool visible)
{
    Sys::showWindow(m_windowHandle, visible ? Sys::ShowCommand::Show : Sys::ShowCommand::Hide);
}

} // namespace Nerova::Platform
