// Test-only access to the application: the GUI manager slot, which only a
// graphics start-up would fill. Not part of the delivered interface.
#pragma once

namespace Nerova {

class ApplicationImpl;
class GUIManager;

class ApplicationTestHooks {
public:
    /// The application takes a reference to the manager (null empties the
    /// slot); it finalises and releases it at teardown.
    static void setGUIManager(ApplicationImpl* application, GUIManager* manager);
};

} // namespace Nerova
