// What every engine window shares: its manager, its listeners and the
// cursor flags.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/SortedArray.h>
#include <Nerova/Platform/PlatformEventArgs.h>
#include <Nerova/Platform/Window.h>

namespace Nerova::Platform {

class Win32WindowManager;

class WindowBase : public Window {
public:
    explicit WindowBase(Win32WindowManager* manager);
    ~WindowBase() override;

    void setCursorVisible(bool visible) override;
    void addEventListener(IEventListener* listener, int priority) override;
    void removeEventListener(IEventListener* listener) override;

    Win32WindowManager* getManager() const { return m_manager.get(); }

protected:
    /// Offers the event to the listeners in priority order; true when one
    /// handled it.
    bool sendEventToAllListener(const PlatformEventArgs& e);

    RefPtr<Win32WindowManager> m_manager;
    SortedArray<int, IEventListener*> m_listeners;
    bool m_cursorVisible = true;
    bool m_cursorOutside = false;
};

} // namespace Nerova::Platform
