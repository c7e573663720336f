/*
 * Holds a window's cursor state and its event listeners, and offers each event to the listeners in
 * list order.
 */
#include <Nerova/Platform/IEventListener.h>
#include <Nerova/Platform/Win32WindowManager.h>
#include <Nerova/Platform/WindowBase.h>

namespace Nerova::Platform {

WindowBase::WindowBase(Win32WindowManager* manager) : m_manager(manager, true) { }

WindowBase::~WindowBase() = default;

void WindowBase::setCursorVisible(bool visible)
{
    m_cursorVisible = visible;
    m_cursorOutside = false;
}

void WindowBase::addEventListener(IEventListener* listener, int priority)
{
    m_listeners.add(priority, listener);
}

void WindowBase::removeEventListener(IEventListener* listener) { m_listeners.removeValue(listener); }

// The first listener to return true ends the walk, and later ones never see the event. With no
// listeners the result is false.
bool WindowBase::sendEventToAllListener(const PlatformEventArgs& e)
{
    for (const auto& entry : m_listeners) {
        if (entry.value->onEvent(e)) {
            return true;
        }
    }
    return false;
}

} // namespace Nerova::Platform
