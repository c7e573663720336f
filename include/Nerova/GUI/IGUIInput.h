// The input side of a GUI context: each operation answers whether the
// context handled the event. Coordinates are client pixels.
#pragma once

#include <Nerova/Platform/PlatformEventArgs.h>

namespace Nerova {

class IGUIInput {
public:
    virtual bool onMouseMove(float x, float y) = 0;
    virtual bool onMouseButtonDown(Platform::MouseButton button, float x, float y) = 0;
    virtual bool onMouseButtonUp(Platform::MouseButton button, float x, float y) = 0;
    virtual bool onMouseWheel(int delta, float x, float y) = 0;
    virtual bool onKeyDown(Platform::KeyCode key, bool alt, bool shift, bool control) = 0;
    /// Key releases; the GUI manager does not deliver them.
    virtual bool onKeyUp(Platform::KeyCode key, bool alt, bool shift, bool control) = 0;
    /// A character as a UTF-16 unit.
    virtual bool onChar(char16_t character) = 0;

protected:
    ~IGUIInput() = default;
};

} // namespace Nerova
