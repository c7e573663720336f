/*
 * Puts a GUI manager chosen by the caller into an application, replacing the held one.
 */
#include <Nerova/ApplicationTestHooks.h>

#include <Nerova/ApplicationImpl.h>
#include <Nerova/GUI/GUIManager.h>

namespace Nerova {

void ApplicationTestHooks::setGUIManager(ApplicationImpl* application, GUIManager* manager)
{
    application->m_guiManager.reset(manager, true);
}

} // namespace Nerova
