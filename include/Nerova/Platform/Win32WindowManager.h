// The window manager on the system's window layer: registers the engine's
// window class, creates the main window (or wraps the host's) and pumps the
// calling thread's messages.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/String.h>
#include <Nerova/Platform/WindowManagerBase.h>

#include <NerovaSys/Window/WindowTypes.h>

#include <string>

namespace Nerova::Platform {

class Win32WindowBase;

class Win32WindowManager : public WindowManagerBase {
public:
    /// Joins the apartment and registers the window class; a registration
    /// failure raises Win32Exception and leaves neither behind.
    explicit Win32WindowManager(int iconResourceId);
    ~Win32WindowManager() override;

    void createMainWindow(const WindowCreationSettings& settings) override;
    Window* getMainWindow() const override;
    Window* createSubWindow(const WindowCreationSettings& settings) override;
    void doEvents() override;
    void finalize() override;

    /// The common step of both create operations; the caller owns the result.
    Win32WindowBase* createWindow(const WindowCreationSettings& settings);

    const String& getWindowClassName() const { return m_windowClassName; }

    /// Sizes a window so that its client area is width x height, whatever
    /// its frame; a failure raises Win32Exception.
    static void resizeClientArea(Sys::WindowHandle window, int32_t width, int32_t height);
    /// Centres a window on the primary screen.
    static void centreOnScreen(Sys::WindowHandle window);

    /// The window procedure of the engine's class.
    static Sys::MessageResult staticWndProc(
        Sys::WindowHandle window, uint32_t message, Sys::WParam wParam, Sys::LParam lParam);

    /// The name of the property that ties a system window to its engine window.
    static const TChar* const WindowPropertyName;

private:
    RefPtr<Win32WindowBase> m_mainWindow;
    Sys::ModuleHandle m_instanceHandle;
    Sys::IconHandle m_iconHandle = nullptr;
    String m_windowClassName;
    /// The class name in the window layer's text, made with the class: the
    /// destructor, which may run out of memory, has nothing to convert.
    std::u16string m_systemClassName;
    bool m_comInitialized = false;
};

} // namespace Nerova::Platform
