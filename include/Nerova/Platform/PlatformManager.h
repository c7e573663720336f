// Owns the window manager and the main window, on the caller's thread or on
// a UI thread of its own.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/String.h>
#include <Nerova/Platform/WindowCreationSettings.h>
#include <Nerova/Threading/DelegateThread.h>
#include <Nerova/Threading/EventFlag.h>

#include <NerovaSys/Window/WindowTypes.h>

namespace Nerova::Platform {

class Window;
class Win32WindowManager;

struct PlatformManagerSettings {
    int reserved = 0; ///< not read
    String title;
    int width = 640;
    int height = 480;
    bool fullscreen = false;
    bool resizable = true;
    /// The host's window to wrap; no window is created when it is given.
    Sys::WindowHandle userWindowHandle = nullptr;
    /// Create the window and pump its messages on a thread of the manager.
    bool useInternalUIThread = false;
};

class PlatformManager : public RefObject {
public:
    PlatformManager();
    ~PlatformManager() override;

    /// Creates the window manager and the main window. With the UI thread it
    /// returns once the main window exists, or raises what its creation
    /// raised on that thread.
    void initialize(const PlatformManagerSettings& settings);
    /// The main window, or null before initialize and after dispose.
    Window* getMainWindow() const;
    /// Ends the UI thread, releases the main window and the window manager.
    /// Safe to call more than once.
    void dispose();

    Win32WindowManager* getWindowManager() const { return m_windowManager.get(); }

private:
    void uiThread();

    bool m_useInternalUIThread = false;
    WindowCreationSettings m_windowCreationSettings;
    RefPtr<Win32WindowManager> m_windowManager;
    Threading::DelegateThread m_uiThread;
    Threading::EventFlag m_initialized;
    Threading::EventFlag m_endRequested;
};

} // namespace Nerova::Platform
