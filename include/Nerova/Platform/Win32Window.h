// A window the engine created on the system's window layer and destroys
// with itself.
#pragma once

#include <Nerova/Base/String.h>
#include <Nerova/Platform/Win32WindowBase.h>

#include <NerovaSys/Window/AcceleratorTables.h>

namespace Nerova::Platform {

class Win32Window : public Win32WindowBase {
public:
    /// Takes ownership of the window and of the accelerator table.
    Win32Window(Win32WindowManager* manager, Sys::WindowHandle window, uint32_t windowedStyle,
        Sys::AcceleratorHandle accelerators, const String& title);
    ~Win32Window() override;

    WindowSize getSize() override { return WindowSize{m_clientWidth, m_clientHeight}; }
    void setFullScreenEnabled(bool enabled) override;
    bool isFullScreenEnabled() const override { return m_isFullScreen; }
    Sys::WindowHandle getWindowHandle() const override { return m_windowHandle; }
    virtual void setVisible(bool visible);

    const String& getTitle() const { return m_title; }

private:
    String m_title;
    int32_t m_windowedClientWidth = 0;
    int32_t m_windowedClientHeight = 0;
    Sys::WindowHandle m_windowHandle;
    Sys::AcceleratorHandle m_accelerators;
    uint32_t m_windowedStyle;
    bool m_isFullScreen = false;
};

} // namespace Nerova::Platform
