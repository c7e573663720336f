/*
 * Gets the system handle behind a Window, which must be a Win32WindowBase: null or another kind of
 * window raises ArgumentException.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Platform/PlatformSupport.h>
#include <Nerova/Platform/Win32WindowBase.h>

namespace Nerova::Platform {

Sys::WindowHandle PlatformSupport::getWindowHandle(Window* window)
{
    auto* systemWindow = dynamic_cast<Win32WindowBase*>(window);
    if (systemWindow == nullptr) {
        NR_THROW(ArgumentException);
    }
    return systemWindow->getWindowHandle();
}

} // namespace Nerova::Platform
