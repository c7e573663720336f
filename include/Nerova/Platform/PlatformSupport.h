// What other subsystems may ask of a platform window.
#pragma once

#include <NerovaSys/Window/WindowTypes.h>

namespace Nerova::Platform {

class Window;

class PlatformSupport {
public:
    /// The system handle of a window on the system's window layer; any other
    /// window (or none) raises ArgumentException.
    static Sys::WindowHandle getWindowHandle(Window* window);
};

} // namespace Nerova::Platform
