// Named pointer-sized properties attached to a window (names compared
// without regard to ASCII case). They die with the window.
#pragma once

#include <NerovaSys/Window/WindowTypes.h>

#include <string_view>

namespace Nerova::Sys {

/// Sets or replaces a property; false with SystemError::InvalidWindowHandle
/// for a handle that names no window of the layer.
bool setWindowProperty(WindowHandle window, std::u16string_view name, void* value);
/// The value, or null when the window or the property does not exist.
void* windowProperty(WindowHandle window, std::u16string_view name);
/// Removes a property and returns its value (null when it did not exist).
void* removeWindowProperty(WindowHandle window, std::u16string_view name);

} // namespace Nerova::Sys
