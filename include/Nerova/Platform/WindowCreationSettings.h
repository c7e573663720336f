// How a window manager makes a window.
#pragma once

#include <Nerova/Base/String.h>

#include <NerovaSys/Window/WindowTypes.h>

#include <cstdint>

namespace Nerova::Platform {

struct WindowCreationSettings {
    String title;
    int32_t width = 640; ///< of the client area
    int32_t height = 480;
    bool fullscreen = false; ///< not used when the window is created
    bool resizable = true;
    /// A window of the host to wrap instead of creating one.
    Sys::WindowHandle userWindowHandle = nullptr;
};

} // namespace Nerova::Platform
