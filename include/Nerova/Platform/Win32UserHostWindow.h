// The host program's own window, wrapped so the engine can ask its size. The
// engine never changes, subclasses or destroys it, and hears no events of it.
#pragma once

#include <Nerova/Platform/Win32WindowBase.h>

namespace Nerova::Platform {

class Win32UserHostWindow : public Win32WindowBase {
public:
    Win32UserHostWindow(Win32WindowManager* manager, Sys::WindowHandle window);

    /// The host window's client size as it is now.
    WindowSize getSize() override;
    void setFullScreenEnabled(bool) override { }
    bool isFullScreenEnabled() const override { return false; }
    Sys::WindowHandle getWindowHandle() const override { return m_windowHandle; }
    virtual void setVisible(bool) { }

private:
    Sys::WindowHandle m_windowHandle;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

} // namespace Nerova::Platform
