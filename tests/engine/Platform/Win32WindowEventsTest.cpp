/*
 * Feeds raw window messages into a window and checks the events its listeners hear, the handled
 * flag, and the effects on capture, cursor count, size and activation. The feed helper drops what
 * was recorded earlier, passes one message to handleMessage and returns the event it made. The
 * window itself keeps state from one call to the next, such as the last mouse position, so the
 * order of calls within a test matters. The close tests send through the system instead, because
 * they also look at the manager and the system window.
 */
#include "PlatformTestSupport.h"

#include <Nerova/Base/Exception.h>

#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/Windows.h>

#include <optional>
#include <string>

namespace Nerova::Platform {
namespace {

using Testing::ManagerTest;
using Testing::RecordingListener;
using Testing::sourceFileOf;
namespace Msg = Sys::Msg;
namespace VK = Sys::VirtualKey;

/// The main window with one listener that records and takes nothing.
class WindowEvents : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base makes the manager that createMain needs, so it has to run first.
        ManagerTest::SetUp();
        m_window = createMain();
        // Priority 0 is taken from here on, so a test that adds its own listener has to choose
        // another priority or remove this one first.
        m_window->addEventListener(&m_listener, 0);
        // Kept in screen coordinates, so that tests can aim at the title bar.
        Sys::getWindowRect(m_window->getWindowHandle(), m_outer);
    }

    /// Sends one message the way the system does and returns the event it
    /// made, if any.
    std::optional<PlatformEventArgs> feed(
        uint32_t id, Sys::WParam wParam, Sys::LParam lParam, bool* handled = nullptr)
    {
        // Whatever earlier messages left behind is dropped, so the event returned can only come
        // from this message.
        m_listener.events.clear();
        bool h = false;
        m_window->handleMessage(m_window->getWindowHandle(), id, wParam, lParam, h);
        if (handled != nullptr) {
            *handled = h;
        }
        // Callers that count on an event dereference the result directly, which is valid only for
        // messages that make one.
        if (m_listener.events.empty()) {
            return std::nullopt;
        }
        // This check does not end the function, because an ASSERT macro cannot be used where a
        // value is returned.
        EXPECT_EQ(m_listener.events.size(), 1u);
        return m_listener.events.front();
    }

    // Belongs to the manager, so it must not be used once the manager is finalized.
    Win32Window* m_window = nullptr;
    // Outlives the window it is registered with, since TearDown finalizes the manager before the
    // fixture's members are destroyed.
    RecordingListener m_listener;
    Sys::Rect m_outer;
};

// One row of the translation table. The name becomes part of the test's name, so it has to be
// unique and hold only letters, digits and underscores.
struct TranslationCase {
    const char* name;
    uint32_t message;
    Sys::WParam wParam;
    Sys::LParam lParam;
    // Checked apart from the event, as neither follows from the other: a printable character makes
    // an event but stays unhandled, and a system character is handled without one.
    bool handled;
    WindowEventType type; // Unknown: no event
    MouseButton button;
};

class MessageTranslation : public WindowEvents, public ::testing::WithParamInterface<TranslationCase> { };

TEST_P(MessageTranslation, MessageGivesItsEventAndHandledFlag)
{
    const TranslationCase& c = GetParam();
    // Starts as the opposite of what is expected, so the check can pass only if feed really writes
    // the flag.
    bool handled = !c.handled;
    const auto e = feed(c.message, c.wParam, c.lParam, &handled);
    EXPECT_EQ(handled, c.handled);
    if (c.type == WindowEventType::Unknown) {
        EXPECT_FALSE(e.has_value());
        return;
    }
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->type, c.type);
    EXPECT_EQ(e->sender, static_cast<Window*>(m_window));
    EXPECT_EQ(e->mouse.button, c.button);
}

// Packs two numbers into one message parameter. What they mean depends on the message: a client
// position for buttons and moves, a screen position for the wheel and non-client moves, a width
// and height for Size.
constexpr Sys::LParam at(int x, int y) { return Sys::packLParam(x, y); }

// Rows that look alike differ on purpose. SysKeyDown is handled but SysKeyUp is not, though both
// make an event. A non-client move counts on the caption and is ignored over the client area. Of
// the Char rows only 'a' makes an event; 0x0D, 0x7F and 0x82 make none. Size and Activate change
// the window without telling the listeners.
INSTANTIATE_TEST_SUITE_P(Table, MessageTranslation,
    ::testing::Values(TranslationCase{"LeftDown", Msg::LeftButtonDown, 0, at(1, 2), true,
                          WindowEventType::MouseDown, MouseButton::Left},
        TranslationCase{"RightDown", Msg::RightButtonDown, 0, at(1, 2), true, WindowEventType::MouseDown,
            MouseButton::Right},
        TranslationCase{"MiddleDown", Msg::MiddleButtonDown, 0, at(1, 2), true, WindowEventType::MouseDown,
            MouseButton::Middle},
        TranslationCase{
            "LeftUp", Msg::LeftButtonUp, 0, at(1, 2), true, WindowEventType::MouseUp, MouseButton::Left},
        TranslationCase{
            "RightUp", Msg::RightButtonUp, 0, at(1, 2), true, WindowEventType::MouseUp, MouseButton::Right},
        TranslationCase{"MiddleUp", Msg::MiddleButtonUp, 0, at(1, 2), true, WindowEventType::MouseUp,
            MouseButton::Middle},
        TranslationCase{
            "Move", Msg::MouseMove, 0, at(1, 2), true, WindowEventType::MouseMove, MouseButton::None},
        TranslationCase{"NcMoveOnCaption", Msg::NcMouseMove, Sys::HitCaption, at(700, 290), true,
            WindowEventType::MouseMove, MouseButton::None},
        TranslationCase{"NcMoveOnClient", Msg::NcMouseMove, Sys::HitClient, at(700, 400), false,
            WindowEventType::Unknown, MouseButton::None},
        TranslationCase{"Wheel", Msg::MouseWheel, Sys::packWParam(0, 120), at(700, 400), true,
            WindowEventType::MouseWheel, MouseButton::None},
        TranslationCase{"KeyDown", Msg::KeyDown, VK::A, 0, true, WindowEventType::KeyDown, MouseButton::None},
        TranslationCase{"KeyUp", Msg::KeyUp, VK::A, 0, true, WindowEventType::KeyUp, MouseButton::None},
        TranslationCase{
            "SysKeyDown", Msg::SysKeyDown, VK::F1, 0, true, WindowEventType::KeyDown, MouseButton::None},
        TranslationCase{
            "SysKeyUp", Msg::SysKeyUp, VK::F1, 0, false, WindowEventType::KeyUp, MouseButton::None},
        TranslationCase{"PrintableChar", Msg::Char, 'a', 0, false, WindowEventType::Char, MouseButton::None},
        TranslationCase{
            "ControlChar", Msg::Char, 0x0D, 0, false, WindowEventType::Unknown, MouseButton::None},
        TranslationCase{"DeleteChar", Msg::Char, 0x7F, 0, false, WindowEventType::Unknown, MouseButton::None},
        TranslationCase{
            "LeadByteChar", Msg::Char, 0x82, 0, false, WindowEventType::Unknown, MouseButton::None},
        TranslationCase{"SysChar", Msg::SysChar, 'x', 0, true, WindowEventType::Unknown, MouseButton::None},
        TranslationCase{"Size", Msg::Size, Sys::SizeRestored, at(800, 600), false, WindowEventType::Unknown,
            MouseButton::None},
        TranslationCase{
            "Activate", Msg::Activate, Sys::Active, 0, true, WindowEventType::Unknown, MouseButton::None},
        TranslationCase{"Close", Msg::Close, 0, 0, true, WindowEventType::Close, MouseButton::None},
        TranslationCase{"Other", Msg::User, 0, 0, false, WindowEventType::Unknown, MouseButton::None}),
    [](const ::testing::TestParamInfo<TranslationCase>& info) { return std::string(info.param.name); });

TEST_F(WindowEvents, MovementIsZeroFirstThenTheDifference)
{
    // There is no earlier position to subtract from, so the first move reports 0 and not 100.
    EXPECT_EQ(feed(Msg::MouseMove, 0, at(100, 50))->mouse.moveX, 0);
    // The difference is taken from the move before: 103 - 100 = 3 and 48 - 50 = -2.
    const auto e = feed(Msg::MouseMove, 0, at(103, 48));
    EXPECT_EQ(e->mouse.x, 103);
    EXPECT_EQ(e->mouse.y, 48);
    EXPECT_EQ(e->mouse.moveX, 3);
    EXPECT_EQ(e->mouse.moveY, -2);
    EXPECT_TRUE(e->mouse.inClientArea);
    // Button messages share the last position with moves: 110 - 103 = 7 and 40 - 48 = -8.
    const auto down = feed(Msg::LeftButtonDown, 0, at(110, 40));
    EXPECT_EQ(down->mouse.moveX, 7);
    EXPECT_EQ(down->mouse.moveY, -8);
}

TEST_F(WindowEvents, MovementGoesOnWhileADragIsLeftOfOrAboveTheWindow)
{
    // The press also sets the position that the next difference starts from, so the move to -3
    // gives -3 - 5 = -8.
    feed(Msg::LeftButtonDown, 0, at(5, 5));
    const auto left = feed(Msg::MouseMove, 0, at(-3, 2));
    EXPECT_EQ(left->mouse.x, -3);
    EXPECT_EQ(left->mouse.moveX, -8);
    // A negative position is as good a starting point as any other: -6 - (-3) = -3 and -4 - 2 =
    // -6. Using negative values to mark "no position yet" would give 0 here.
    const auto further = feed(Msg::MouseMove, 0, at(-6, -4));
    EXPECT_EQ(further->mouse.moveX, -3);
    EXPECT_EQ(further->mouse.moveY, -6);
}

TEST_F(WindowEvents, WheelDeltaCountsWholeNotchesAtTheClientPosition)
{
    Sys::Point screen{50, 60};
    // The wheel message carries screen coordinates, so the client point is converted first and has
    // to come back as (50, 60) in the event.
    Sys::clientToScreen(m_window->getWindowHandle(), screen);
    // The raw delta is divided by 120 and cut toward zero, so 100 and -119 both give 0; rounding
    // down would make -1 of the latter. The remainder is not carried over either: 100 kept and
    // added to -240 would leave -140, one notch instead of two. A delta below one notch still
    // makes an event.
    for (const auto& [raw, notches] : {std::pair{240, 2}, {-120, -1}, {100, 0}, {-240, -2}, {-119, 0}}) {
        const auto e = feed(Msg::MouseWheel, Sys::packWParam(0, raw), at(screen.x, screen.y));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->mouse.wheelDelta, notches) << raw;
        EXPECT_EQ(e->mouse.x, 50);
        EXPECT_EQ(e->mouse.y, 60);
    }
}

TEST_F(WindowEvents, NonClientMoveIsInClientCoordinatesAndOutside)
{
    Sys::Point screen{m_outer.left + 20, m_outer.top + 5}; // on the title bar
    Sys::Point client = screen;
    Sys::screenToClient(m_window->getWindowHandle(), client);
    const auto e = feed(Msg::NcMouseMove, Sys::HitCaption, at(screen.x, screen.y));
    EXPECT_EQ(e->mouse.x, client.x);
    EXPECT_EQ(e->mouse.y, client.y);
    // The title bar lies above the client area's origin, so the converted y is negative.
    EXPECT_LT(e->mouse.y, 0);
    EXPECT_FALSE(e->mouse.inClientArea);
}

TEST_F(WindowEvents, ButtonsCaptureTheMouseUntilReleased)
{
    feed(Msg::RightButtonDown, 0, at(1, 1));
    EXPECT_EQ(Sys::captureWindow(), m_window->getWindowHandle());
    feed(Msg::RightButtonUp, 0, at(1, 1));
    EXPECT_EQ(Sys::captureWindow(), nullptr);
    // The explicit calls have the same effect on capture without any button message.
    m_window->captureMouse();
    EXPECT_EQ(Sys::captureWindow(), m_window->getWindowHandle());
    m_window->releaseMouseCapture();
    EXPECT_EQ(Sys::captureWindow(), nullptr);
}

struct KeyCase {
    int virtualKey;
    KeyCode code;
};

TEST(KeyCodes, VirtualKeysMapToTheEngineKeys)
{
    // Besides the named keys, the table holds the neighbours of each range: 0x2F and 0x3A around
    // the digits, 0x40 and 0x5B around the letters, 0x6F and 0x7C around F1 to F12. A range check
    // that is off by one shows up there.
    const KeyCase cases[] = {
        {0x41, KeyCode::A},
        {0x5A, KeyCode::Z},
        {0x30, KeyCode::D0},
        {0x39, KeyCode::D9},
        {0x70, KeyCode::F1},
        {0x7B, KeyCode::F12},
        {0x20, KeyCode::Space},
        {0x1B, KeyCode::Escape},
        {0x26, KeyCode::Up},
        {0x28, KeyCode::Down},
        {0x25, KeyCode::Left},
        {0x27, KeyCode::Right},
        {0xA0, KeyCode::LShift},
        {0xA1, KeyCode::RShift},
        {0xA2, KeyCode::LCtrl},
        {0xA3, KeyCode::RCtrl},
        {0xA4, KeyCode::LAlt},
        {0xA5, KeyCode::RAlt},
        {0x09, KeyCode::Tab},
        {0x0D, KeyCode::Enter},
        {0x08, KeyCode::BackSpace},
        {0x2D, KeyCode::Insert},
        {0x2E, KeyCode::Delete},
        {0x21, KeyCode::PageUp},
        {0x22, KeyCode::PageDown},
        {0x24, KeyCode::Home},
        {0x23, KeyCode::End},
        {0xBA, KeyCode::Oem1},
        {0xBB, KeyCode::OemPlus},
        {0xBC, KeyCode::OemComma},
        {0xBE, KeyCode::OemPeriod},
        {0xBF, KeyCode::Oem2},
        {0xBD, KeyCode::OemMinus},
        {0xE2, KeyCode::Oem102},
        {0xDC, KeyCode::Oem5},
        {0xDE, KeyCode::Oem7},
        {0xDB, KeyCode::Oem4},
        {0xDD, KeyCode::Oem6},
        // Keys the engine has no name for, the generic modifiers among them.
        {0x10, KeyCode::Unknown},
        {0x11, KeyCode::Unknown},
        {0x12, KeyCode::Unknown},
        {0x00, KeyCode::Unknown},
        {0x40, KeyCode::Unknown},
        {0x5B, KeyCode::Unknown},
        {0x7C, KeyCode::Unknown},
        {0xFF, KeyCode::Unknown},
        {0x2F, KeyCode::Unknown},
        {0x3A, KeyCode::Unknown},
        {0x6F, KeyCode::Unknown},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(Win32WindowBase::toKeyCode(static_cast<uint32_t>(c.virtualKey)), c.code)
            << std::hex << c.virtualKey;
    }
    // Every code from 1 to 80 is reached by exactly one virtual key.
    int reached[81] = {};
    for (uint32_t vk = 0; vk < 256; ++vk) {
        // The code is used as an index directly, so it has to lie between 0 and 80. A new engine
        // key means enlarging both this array and the loop below.
        ++reached[static_cast<int>(Win32WindowBase::toKeyCode(vk))];
    }
    // Index 0 is left out because Unknown falls there, reached by many virtual keys.
    for (int code = 1; code <= 80; ++code) {
        // A count of 0 means an engine key that no virtual key produces; 2 or more means that
        // several share one code.
        EXPECT_EQ(reached[code], 1) << code;
    }
}

TEST_F(WindowEvents, KeyEventsCarryTheModifiersHeldAndSystemKeysForceAlt)
{
    const auto plain = feed(Msg::KeyDown, VK::A, 0);
    EXPECT_EQ(plain->key.keyCode, KeyCode::A);
    EXPECT_FALSE(plain->key.isShift || plain->key.isControl || plain->key.isAlt);

    Sys::setKeyDown(VK::LeftShift, true);
    // The message names only the generic Shift, which has no engine key, so keyCode is Unknown.
    // The isShift flag comes from the key state set above.
    const auto shiftAlone = feed(Msg::KeyDown, VK::Shift, 0);
    EXPECT_EQ(shiftAlone->key.keyCode, KeyCode::Unknown);
    EXPECT_TRUE(shiftAlone->key.isShift);
    Sys::setKeyDown(VK::RightControl, true);
    // Function keys have consecutive virtual keys, so F1 + 4 is F5. Shift is still held from
    // before, which is why both flags are expected.
    const auto both = feed(Msg::KeyUp, VK::F1 + 4, 0);
    EXPECT_EQ(both->key.keyCode, KeyCode::F5);
    EXPECT_TRUE(both->key.isShift);
    EXPECT_TRUE(both->key.isControl);
    EXPECT_FALSE(both->key.isAlt);
    // With no key held any more, isAlt below can only come from the message being a system key
    // message.
    Sys::releaseAllKeys();

    for (uint32_t message : {Msg::SysKeyDown, Msg::SysKeyUp}) {
        const auto e = feed(message, VK::Return, 0);
        EXPECT_TRUE(e->key.isAlt);
        EXPECT_EQ(e->key.keyCode, KeyCode::Enter);
    }

    Sys::setKeyDown(VK::LeftShift, true);
    // The character travels in charCode alone. keyCode stays Unknown even though 'Q' has the same
    // value as the virtual key of Q.
    const auto c = feed(Msg::Char, 'Q', 0);
    EXPECT_EQ(c->key.charCode, 'Q');
    EXPECT_EQ(c->key.keyCode, KeyCode::Unknown);
    EXPECT_TRUE(c->key.isShift);
    Sys::releaseAllKeys();
}

TEST_F(WindowEvents, SizeAndActivationUpdateTheWindow)
{
    // Only the message says 1024 by 700; the system window was not resized, so getSize has to take
    // its numbers from the message.
    feed(Msg::Size, Sys::SizeRestored, at(1024, 700));
    EXPECT_EQ(m_window->getSize().width, 1024);
    EXPECT_EQ(m_window->getSize().height, 700);
    // The window is active after creation, so it is made inactive first to give the second check
    // something to change.
    feed(Msg::Activate, Sys::Inactive, 0);
    EXPECT_FALSE(m_window->isActive());
    feed(Msg::Activate, Sys::ClickActive, 0);
    EXPECT_TRUE(m_window->isActive());
}

TEST_F(WindowEvents, ListenersHearEventsInAscendingPriorityUntilOneTakesIt)
{
    m_window->removeEventListener(&m_listener);
    std::vector<RecordingListener*> order;
    RecordingListener ten(false, &order), minusFive(false, &order), three(false, &order);
    // Added out of order, so that the order heard can only come from the priorities.
    m_window->addEventListener(&ten, 10);
    m_window->addEventListener(&minusFive, -5);
    m_window->addEventListener(&three, 3);
    bool handled = false;
    m_window->handleMessage(m_window->getWindowHandle(), Msg::KeyDown, VK::A, 0, handled);
    EXPECT_EQ(order, (std::vector<RecordingListener*>{&minusFive, &three, &ten}));

    // One that takes the event stops the rest; the press still captures.
    order.clear();
    three.takes = true;
    m_window->handleMessage(m_window->getWindowHandle(), Msg::LeftButtonDown, 0, at(3, 3), handled);
    EXPECT_EQ(order, (std::vector<RecordingListener*>{&minusFive, &three}));
    EXPECT_TRUE(handled);
    EXPECT_EQ(Sys::captureWindow(), m_window->getWindowHandle());

    // A priority already taken is refused, whoever asks for it.
    RecordingListener late;
    try {
        m_window->addEventListener(&late, 3);
        FAIL() << "a second listener took priority 3";
    } catch (const ArgumentException& e) {
        // The throw site shows that the refusal comes from the sorted array itself.
        EXPECT_EQ(sourceFileOf(e), "core/include/Nerova/Base/SortedArray.h");
    }
    // Asking again for the priority it already holds is an error for the same listener too, not a
    // call without effect.
    EXPECT_THROW(m_window->addEventListener(&ten, 10), ArgumentException);

    // Removal takes every registration of the listener.
    m_window->addEventListener(&minusFive, 20);
    // The listener now stands at both -5 and 20. If only one entry were removed, it would still
    // turn up in the order below.
    m_window->removeEventListener(&minusFive);
    order.clear();
    three.takes = false;
    m_window->handleMessage(m_window->getWindowHandle(), Msg::KeyUp, VK::A, 0, handled);
    EXPECT_EQ(order, (std::vector<RecordingListener*>{&three, &ten}));
    // These listeners are locals and are gone before TearDown finalizes the window, so none may
    // stay registered.
    m_window->removeEventListener(&three);
    m_window->removeEventListener(&ten);
}

TEST_F(WindowEvents, UnhandledCloseOfTheMainWindowRequestsTheEndButKeepsTheWindow)
{
    EXPECT_EQ(Sys::sendMessage(m_window->getWindowHandle(), Msg::Close, 0, 0), 0);
    ASSERT_EQ(m_listener.events.size(), 1u);
    EXPECT_EQ(m_listener.events[0].type, WindowEventType::Close);
    EXPECT_TRUE(m_manager->isEndRequested());
    // The end is only requested; the window itself stays until the manager lets go of it.
    EXPECT_TRUE(Sys::isWindow(m_window->getWindowHandle()));
}

TEST_F(WindowEvents, CloseTakenByAListenerOrOfASubWindowRequestsNothing)
{
    RecordingListener taker(true);
    // Priority -1 puts it ahead of the fixture's listener at 0. It is removed again below because
    // it is a local.
    m_window->addEventListener(&taker, -1);
    Sys::sendMessage(m_window->getWindowHandle(), Msg::Close, 0, 0);
    EXPECT_FALSE(m_manager->isEndRequested());
    m_window->removeEventListener(&taker);

    WindowCreationSettings settings;
    RefPtr<Window> sub(m_manager->createSubWindow(settings));
    Sys::sendMessage(static_cast<Win32Window*>(sub.get())->getWindowHandle(), Msg::Close, 0, 0);
    // Nobody listens to the sub-window, so its Close goes untaken as well, yet only the main
    // window's Close may ask for the end.
    EXPECT_FALSE(m_manager->isEndRequested());
    EXPECT_TRUE(Sys::isWindow(static_cast<Win32Window*>(sub.get())->getWindowHandle()));
}

TEST_F(WindowEvents, HiddenCursorShowsOnlyOutsideTheClientAreaOrWhileInactive)
{
    // The count need not be 0 at this point, so the checks below measure from here.
    const int start = Sys::cursorDisplayCount();
    m_window->setCursorVisible(false);
    EXPECT_EQ(Sys::cursorDisplayCount(), start); // hidden at the next event
    feed(Msg::KeyDown, VK::A, 0);
    EXPECT_EQ(Sys::cursorDisplayCount(), start - 1);
    feed(Msg::MouseMove, 0, at(10, 10));
    // Each hide call would lower the count by one more, so further events inside the client area
    // must leave it at start - 1. A second hide would need a second show to undo.
    EXPECT_EQ(Sys::cursorDisplayCount(), start - 1);
    feed(Msg::MouseMove, 0, at(11, 10)); // shown once, not again
    EXPECT_EQ(Sys::cursorDisplayCount(), start - 1);
    // Over the title bar the pointer is outside the client area, so the one hide is undone and the
    // count returns to start.
    feed(Msg::NcMouseMove, Sys::HitCaption, at(m_outer.left + 20, m_outer.top + 5));
    EXPECT_EQ(Sys::cursorDisplayCount(), start);
    feed(Msg::MouseMove, 0, at(12, 10));
    EXPECT_EQ(Sys::cursorDisplayCount(), start - 1);
    feed(Msg::Activate, Sys::Inactive, 0);
    // The position is inside the client area, so it is the inactive state alone that brings the
    // cursor back. The count is read only after this move, not right after Activate.
    feed(Msg::MouseMove, 0, at(13, 10));
    EXPECT_EQ(Sys::cursorDisplayCount(), start);
    m_window->setCursorVisible(true);
}

} // namespace
} // namespace Nerova::Platform
