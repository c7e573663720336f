/*
 * Turns the system's window messages into engine events and sends them to the window's listeners.
 * handleMessage sorts the message, fills one PlatformEventArgs with the help of the key, mouse and
 * modifier functions, brings the cursor up to date and then sends the event. Size and activation
 * messages send nothing and only update stored state. Mouse positions are in client coordinates by
 * the time they reach fillMouseEvent, because it keeps the last one and reckons the movement from
 * it.
 */
#include <Nerova/Platform/Win32WindowBase.h>
#include <Nerova/Platform/Win32WindowManager.h>

#include <NerovaSys/Window/InputState.h>
#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/Windows.h>

namespace Nerova::Platform {

namespace Msg = Sys::Msg;
namespace VK = Sys::VirtualKey;

namespace {

// One row of the table that toKeyCode searches after its range checks have failed.
struct NamedKey {
    int virtualKey;
    KeyCode code;
};

// Keys outside the letter, digit and function-key ranges.
constexpr NamedKey namedKeys[] = {
    {VK::Space, KeyCode::Space},
    {VK::Escape, KeyCode::Escape},
    {VK::Up, KeyCode::Up},
    {VK::Down, KeyCode::Down},
    {VK::Left, KeyCode::Left},
    {VK::Right, KeyCode::Right},
    {VK::LeftShift, KeyCode::LShift},
    {VK::RightShift, KeyCode::RShift},
    {VK::LeftControl, KeyCode::LCtrl},
    {VK::RightControl, KeyCode::RCtrl},
    {VK::LeftAlt, KeyCode::LAlt},
    {VK::RightAlt, KeyCode::RAlt},
    {VK::Tab, KeyCode::Tab},
    {VK::Return, KeyCode::Enter},
    {VK::Back, KeyCode::BackSpace},
    {VK::Insert, KeyCode::Insert},
    {VK::Delete, KeyCode::Delete},
    {VK::PageUp, KeyCode::PageUp},
    {VK::PageDown, KeyCode::PageDown},
    {VK::Home, KeyCode::Home},
    {VK::End, KeyCode::End},
    {VK::Oem1, KeyCode::Oem1},
    {VK::OemPlus, KeyCode::OemPlus},
    {VK::OemComma, KeyCode::OemComma},
    {VK::OemPeriod, KeyCode::OemPeriod},
    {VK::Oem2, KeyCode::Oem2},
    {VK::OemMinus, KeyCode::OemMinus},
    {VK::Oem102, KeyCode::Oem102},
    {VK::Oem5, KeyCode::Oem5},
    {VK::Oem7, KeyCode::Oem7},
    {VK::Oem4, KeyCode::Oem4},
    {VK::Oem6, KeyCode::Oem6},
};

// The top bit of a key's state marks it as held down, which makes the signed value negative.
bool isKeyDown(int virtualKey) { return Sys::keyState(virtualKey) < 0; }

MouseButton buttonOf(uint32_t message)
{
    switch (message) {
    case Msg::LeftButtonDown:
    case Msg::LeftButtonUp:
        return MouseButton::Left;
    case Msg::RightButtonDown:
    case Msg::RightButtonUp:
        return MouseButton::Right;
    case Msg::MiddleButtonDown:
    case Msg::MiddleButtonUp:
        return MouseButton::Middle;
    default:
        return MouseButton::None;
    }
}

} // namespace

Win32WindowBase::Win32WindowBase(Win32WindowManager* manager) : WindowBase(manager) { }

void Win32WindowBase::captureMouse() { Sys::setCapture(getWindowHandle()); }

void Win32WindowBase::releaseMouseCapture() { Sys::releaseCapture(); }

// Letters, digits and F1 to F12 are mapped by their distance from the first of their range: VK::A
// + 2 becomes KeyCode::A + 2. This needs the KeyCode values of each range to be consecutive and in
// the same order. Other keys are looked up in namedKeys, and one that is not there gives
// KeyCode::Unknown.
KeyCode Win32WindowBase::toKeyCode(uint32_t virtualKey)
{
    const int vk = static_cast<int>(virtualKey);
    if (vk >= VK::A && vk <= VK::A + 25) {
        return static_cast<KeyCode>(vk - VK::A + static_cast<int>(KeyCode::A));
    }
    if (vk >= VK::Digit0 && vk <= VK::Digit0 + 9) {
        return static_cast<KeyCode>(vk - VK::Digit0 + static_cast<int>(KeyCode::D0));
    }
    if (vk >= VK::F1 && vk <= VK::F1 + 11) {
        return static_cast<KeyCode>(vk - VK::F1 + static_cast<int>(KeyCode::F1));
    }
    for (const NamedKey& key : namedKeys) {
        if (key.virtualKey == vk) {
            return key.code;
        }
    }
    return KeyCode::Unknown;
}

// Stores the position and the movement since the previous mouse event of whatever kind: after
// (100, 50), an event at (90, 60) gives a move of (-10, 10). Call it once for each event, since it
// also replaces the remembered position.
void Win32WindowBase::fillMouseEvent(PlatformEventArgs& e, int x, int y)
{
    e.mouse.x = static_cast<int16_t>(x);
    e.mouse.y = static_cast<int16_t>(y);
    // The first event has no previous position to move from. Coordinates
    // may be negative (a captured drag left of or above the window), so a
    // flag, not a negative sentinel, tells that a previous position exists.
    if (m_hasLastMouse) {
        e.mouse.moveX = static_cast<int16_t>(x - m_lastMouseX);
        e.mouse.moveY = static_cast<int16_t>(y - m_lastMouseY);
    }
    m_lastMouseX = x;
    m_lastMouseY = y;
    m_hasLastMouse = true;
}

void Win32WindowBase::fillModifiers(PlatformEventArgs& e)
{
    e.key.isAlt = isKeyDown(VK::Alt);
    e.key.isShift = isKeyDown(VK::Shift);
    e.key.isControl = isKeyDown(VK::Control);
}

// The program's wish to hide the cursor counts only while the window is active and the pointer is
// inside the client area. After the window has been inactive, m_cursorOutside stays true until a
// mouse move reports a position inside, so the cursor remains visible until then.
void Win32WindowBase::updateCursor(const PlatformEventArgs& e)
{
    if (!m_isActive) {
        m_cursorOutside = true;
    } else if (e.type == WindowEventType::MouseMove) {
        m_cursorOutside = !e.mouse.inClientArea;
    }
    const bool show = m_cursorOutside || m_cursorVisible;
    // The system counts show and hide requests rather than keeping a plain flag, so a call is made
    // only when the wanted state changes. Repeated hides would otherwise need as many shows to
    // undo them.
    if (show != m_cursorShown) {
        Sys::showCursor(show);
        m_cursorShown = show;
    }
}

// Sets handled for the messages dealt with here and otherwise leaves it as the caller passed it,
// except that a released Alt combination sets it to false. An event is sent only if a case has set
// hasEvent.
Sys::MessageResult Win32WindowBase::handleMessage(
    Sys::WindowHandle window, uint32_t message, Sys::WParam wParam, Sys::LParam lParam, bool& handled)
{
    PlatformEventArgs e;
    e.sender = this;
    bool hasEvent = false;

    switch (message) {
    case Msg::LeftButtonDown:
    case Msg::RightButtonDown:
    case Msg::MiddleButtonDown:
    case Msg::LeftButtonUp:
    case Msg::RightButtonUp:
    case Msg::MiddleButtonUp: {
        const bool down = message == Msg::LeftButtonDown || message == Msg::RightButtonDown ||
            message == Msg::MiddleButtonDown;
        // Capture first, so that the release is seen even outside the window.
        if (down) {
            Sys::setCapture(window);
        } else {
            Sys::releaseCapture();
        }
        e.type = down ? WindowEventType::MouseDown : WindowEventType::MouseUp;
        e.mouse.button = buttonOf(message);
        fillMouseEvent(e, Sys::signedLowWord(lParam), Sys::signedHighWord(lParam));
        hasEvent = true;
        handled = true;
        break;
    }
    case Msg::MouseMove:
        e.type = WindowEventType::MouseMove;
        e.mouse.inClientArea = true;
        fillMouseEvent(e, Sys::signedLowWord(lParam), Sys::signedHighWord(lParam));
        hasEvent = true;
        handled = true;
        break;
    case Msg::NcMouseMove:
        if (wParam != Sys::HitClient) {
            // Messages from the frame carry screen coordinates, unlike those of the client area,
            // so they are converted before the movement is reckoned.
            Sys::Point p{Sys::signedLowWord(lParam), Sys::signedHighWord(lParam)};
            Sys::screenToClient(window, p);
            e.type = WindowEventType::MouseMove;
            e.mouse.inClientArea = false;
            fillMouseEvent(e, p.x, p.y);
            hasEvent = true;
            handled = true;
        }
        break;
    case Msg::MouseWheel: {
        // The wheel message gives a screen position; every other mouse event
        // is in client coordinates, and the movement is reckoned from them.
        Sys::Point p{Sys::signedLowWord(lParam), Sys::signedHighWord(lParam)};
        Sys::screenToClient(window, p);
        e.type = WindowEventType::MouseWheel;
        // The high word holds the signed turn of the wheel, and the division makes whole steps of
        // it: with a WheelDelta of 120, a turn of -240 gives -2.
        e.mouse.wheelDelta = static_cast<int16_t>(Sys::signedHighWord(wParam) / Sys::WheelDelta);
        fillMouseEvent(e, p.x, p.y);
        hasEvent = true;
        handled = true;
        break;
    }
    case Msg::KeyDown:
    case Msg::KeyUp:
    case Msg::SysKeyDown:
    case Msg::SysKeyUp: {
        const bool down = message == Msg::KeyDown || message == Msg::SysKeyDown;
        const bool system = message == Msg::SysKeyDown || message == Msg::SysKeyUp;
        e.type = down ? WindowEventType::KeyDown : WindowEventType::KeyUp;
        e.key.keyCode = toKeyCode(static_cast<uint32_t>(wParam));
        fillModifiers(e);
        if (system) {
            e.key.isAlt = true;
        }
        hasEvent = true;
        // A released Alt combination stays with the system as well.
        handled = message != Msg::SysKeyUp;
        break;
    }
    case Msg::Char:
        // Only printable ASCII, from the space (32) to the tilde (126), becomes a Char event.
        // Control characters such as the 13 of the Enter key are left out here and reach listeners
        // as key events.
        if (wParam >= 32 && wParam <= 126) {
            e.type = WindowEventType::Char;
            fillModifiers(e);
            e.key.charCode = static_cast<char>(wParam & 0xFF);
            hasEvent = true;
        }
        break;
    case Msg::SysChar:
        // Taken without an event: the system's own handling would sound a beep for an Alt
        // combination that matches no menu item.
        handled = true;
        break;
    case Msg::Size:
        // The new client size is packed into one value, width in the low word and height in the
        // high one: 0x02D00500 is 1280 by 720.
        m_clientWidth = Sys::lowWord(lParam);
        m_clientHeight = Sys::highWord(lParam);
        break;
    case Msg::Activate:
        // The low word alone holds the activation state; the high word tells whether the window is
        // minimised and must not enter the comparison.
        m_isActive = Sys::lowWord(wParam) != Sys::Inactive;
        handled = true;
        break;
    case Msg::Close:
        e.type = WindowEventType::Close;
        hasEvent = true;
        handled = true;
        break;
    default:
        break;
    }

    if (hasEvent) {
        updateCursor(e);
        const bool taken = sendEventToAllListener(e);
        // An untaken close asks for the end only when it comes from the main window; for other
        // windows nothing more is done here.
        if (e.type == WindowEventType::Close && !taken &&
            m_manager->getMainWindow() == static_cast<Window*>(this)) {
            // The window stays; the program decides what a close means.
            m_manager->setEndRequested(true);
        }
    }
    return 0;
}

} // namespace Nerova::Platform
