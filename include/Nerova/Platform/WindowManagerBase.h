// Makes the engine's windows and pumps their messages.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Platform/WindowCreationSettings.h>

#include <atomic>

namespace Nerova::Platform {

class Window;

class WindowManagerBase : public RefObject {
public:
    virtual void createMainWindow(const WindowCreationSettings& settings) = 0;
    virtual Window* getMainWindow() const = 0;
    /// A new window owned by the caller (one reference).
    virtual Window* createSubWindow(const WindowCreationSettings& settings) = 0;
    /// Handles every message waiting for the calling thread.
    virtual void doEvents() = 0;
    virtual void finalize() = 0;

    /// True once a quit message arrived or the main window was closed and no
    /// listener took the close; it is never cleared.
    bool isEndRequested() const { return m_endRequested.load(); }
    void setEndRequested(bool requested) { m_endRequested.store(requested); }

private:
    // Set on the thread that pumps messages, read by any other.
    std::atomic<bool> m_endRequested{false};
};

} // namespace Nerova::Platform
