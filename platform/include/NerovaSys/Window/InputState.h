// Process-wide input state: keys held down, the window that captures the
// mouse and the cursor's display counter. Whoever feeds input (a test, an
// input back end) sets the key state before it posts the key messages.
#pragma once

#include <NerovaSys/Window/WindowTypes.h>

#include <cstdint>

namespace Nerova::Sys {

/// Records a key as held or released. The generic Shift, Control and Alt
/// keys follow their left and right keys.
void setKeyDown(int virtualKey, bool down);
/// The state of a key: the high bit (a negative value) while it is held.
std::int16_t keyState(int virtualKey);
/// Releases every key.
void releaseAllKeys();

/// Gives the mouse capture to a window (a host window too) and returns the
/// window that had it.
WindowHandle setCapture(WindowHandle window);
/// Ends the capture; false when no window had it.
bool releaseCapture();
WindowHandle captureWindow();

/// Raises or lowers the cursor's display counter and returns the new value.
/// The cursor shows while the counter is 0 or more; it starts at 0.
int showCursor(bool show);
int cursorDisplayCount();

} // namespace Nerova::Sys
