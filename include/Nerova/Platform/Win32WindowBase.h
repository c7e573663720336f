// A window on the system's window layer: turns the layer's messages into
// engine events.
#pragma once

#include <Nerova/Platform/WindowBase.h>

#include <NerovaSys/Window/WindowTypes.h>

namespace Nerova::Platform {

class Win32WindowBase : public WindowBase {
public:
    explicit Win32WindowBase(Win32WindowManager* manager);

    bool isActive() const override { return m_isActive; }
    void captureMouse() override;
    void releaseMouseCapture() override;

    virtual Sys::WindowHandle getWindowHandle() const = 0;

    /// Translates one message; `handled` tells the window procedure whether
    /// to leave the message to the system's default.
    Sys::MessageResult handleMessage(
        Sys::WindowHandle window, uint32_t message, Sys::WParam wParam, Sys::LParam lParam, bool& handled);

    /// The engine's key code of a system virtual key (Unknown for keys the
    /// engine does not name, the generic Shift and Control among them).
    static KeyCode toKeyCode(uint32_t virtualKey);

protected:
    int32_t m_clientWidth = 0;
    int32_t m_clientHeight = 0;

private:
    void fillMouseEvent(PlatformEventArgs& e, int x, int y);
    void fillModifiers(PlatformEventArgs& e);
    void updateCursor(const PlatformEventArgs& e);

    int32_t m_lastMouseX = -1;
    int32_t m_lastMouseY = -1;
    bool m_hasLastMouse = false;
    bool m_isActive = true;
    bool m_cursorShown = true;
};

} // namespace Nerova::Platform
