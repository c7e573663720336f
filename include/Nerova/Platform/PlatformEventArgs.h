// The window event record that windows offer to their listeners, with the
// event types, mouse buttons and key codes it carries.
#pragma once

#include <cstdint>

namespace Nerova::Platform {

class Window;

enum class WindowEventType : int32_t {
    Unknown = 0,
    Close = 2,
    MouseDown = 3,
    MouseUp = 4,
    MouseMove = 5,
    MouseWheel = 6,
    KeyDown = 7,
    KeyUp = 8,
    Char = 9,
};

enum class MouseButton : int32_t {
    None = 0,
    Left = 1,
    Right = 2,
    Middle = 3,
};

/// Keys the engine knows, independent of the system's virtual-key codes;
/// every other key is Unknown.
enum class KeyCode : int32_t {
    Unknown = 0,
    A = 1,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    D0 = 27,
    D1,
    D2,
    D3,
    D4,
    D5,
    D6,
    D7,
    D8,
    D9,
    F1 = 37,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Space = 49,
    Escape = 50,
    Up = 51,
    Down = 52,
    Left = 53,
    Right = 54,
    LShift = 55,
    RShift = 56,
    LCtrl = 57,
    RCtrl = 58,
    LAlt = 59,
    RAlt = 60,
    Tab = 61,
    Enter = 62,
    BackSpace = 63,
    Insert = 64,
    Delete = 65,
    PageUp = 66,
    PageDown = 67,
    Home = 68,
    End = 69,
    Oem1 = 70, ///< ';' on US layouts
    OemPlus = 71,
    OemComma = 72,
    OemPeriod = 73,
    Oem2 = 74, ///< '/'
    OemMinus = 75,
    Oem102 = 76, ///< the extra key of 102-key keyboards
    Oem5 = 77, ///< '\'
    Oem7 = 78, ///< quote
    Oem4 = 79, ///< '['
    Oem6 = 80, ///< ']'
};

struct MouseEventData {
    MouseButton button = MouseButton::None;
    int16_t wheelDelta = 0; ///< notches, positive away from the user
    int16_t x = 0; ///< client coordinates
    int16_t y = 0;
    int16_t moveX = 0; ///< movement since the previous mouse event
    int16_t moveY = 0;
    bool inClientArea = false;
};

struct KeyEventData {
    KeyCode keyCode = KeyCode::Unknown;
    bool isAlt = false;
    bool isShift = false;
    bool isControl = false;
    char charCode = 0; ///< the character of a Char event
};

/// Fields an event does not use stay 0.
struct PlatformEventArgs {
    WindowEventType type = WindowEventType::Unknown;
    Window* sender = nullptr;
    MouseEventData mouse;
    KeyEventData key;
};

} // namespace Nerova::Platform
