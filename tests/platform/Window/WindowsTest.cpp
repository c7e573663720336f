/*
 * Checks what the windowing layer promises about frame sizes, message order, activation,
 * coordinates and error codes. Tests drive a window through the public calls, then compare its
 * state and the messages it received. RecordingWindow::take() hands over the message log and
 * empties it, so a test calls it just before the step it wants to observe. Where a window is
 * resized and centred, resizing comes first, because centring depends on the outer size. Expected
 * rectangles assume a 1920 x 1080 screen.
 */
#include "RecordingWindow.h"

#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowTestHooks.h>

namespace Nerova::Sys {
namespace {

using Testing::RecordingWindow;
using Testing::WindowTest;

/// Sizes a window so its client area is width x height, the way a window
/// manager does it: the frame is whatever the window and client rectangles
/// differ by.
void resizeClient(WindowHandle w, int width, int height)
{
    // The frame is measured rather than assumed: an outer width of 656 around a client width of
    // 640 adds 16 to the request. The style must therefore be final before this runs. NoMove makes
    // the two zeros irrelevant.
    Rect outer, client;
    ASSERT_TRUE(getWindowRect(w, outer));
    ASSERT_TRUE(getClientRect(w, client));
    ASSERT_TRUE(setWindowPos(w, 0, 0, width + outer.width() - client.width(),
        height + outer.height() - client.height(), WindowPos::NoZOrder | WindowPos::NoMove));
}

// Splits the free screen space evenly around the current outer size. Integer division drops the
// half pixel: (1080 - 519) / 2 gives a top of 280, leaving 281 below.
void centre(WindowHandle w)
{
    Rect outer;
    ASSERT_TRUE(getWindowRect(w, outer));
    ASSERT_TRUE(setWindowPos(w, (screenWidth() - outer.width()) / 2, (screenHeight() - outer.height()) / 2, 0,
        0, WindowPos::NoZOrder | WindowPos::NoSize));
}

struct FrameCase {
    std::uint32_t style;
    std::uint32_t exStyle;
    Rect outer; // of a 640 x 480 client area centred on the screen
};

class WindowFrames : public WindowTest, public ::testing::WithParamInterface<FrameCase> { };

TEST_P(WindowFrames, ClientAreaIsExactAndWindowIsCentred)
{
    const FrameCase& c = GetParam();
    WindowHandle w = create(c.style, c.exStyle);
    ASSERT_NE(w, nullptr);
    resizeClient(w, 640, 480);
    centre(w);
    Rect outer, client;
    ASSERT_TRUE(getWindowRect(w, outer));
    ASSERT_TRUE(getClientRect(w, client));
    EXPECT_EQ(client, (Rect{0, 0, 640, 480}));
    EXPECT_EQ(outer, c.outer);
    // c.outer is in screen coordinates, so its size is compared and not its position: 1288 - 632 =
    // 656 in the first case.
    EXPECT_EQ(adjustWindowRect(Rect{0, 0, 640, 480}, c.style, c.exStyle).width(), c.outer.width());
    // The client area is reported as it changed.
    const auto messages = RecordingWindow::take();
    ASSERT_FALSE(messages.empty());
    // Size carries the client width in the low word of lParam and the height in the high word. One
    // match is enough, as creation sends a Size of its own.
    bool sawSize = false;
    for (const Message& m : messages)
        if (m.id == Msg::Size && lowWord(m.lParam) == 640 && highWord(m.lParam) == 480) sawSize = true;
    EXPECT_TRUE(sawSize);
}

// Sizing frame 8 on every side plus a 23-pixel title; a fixed frame is 3 and
// a modal frame adds 2; a pop-up has none.
INSTANTIATE_TEST_SUITE_P(Styles, WindowFrames,
    ::testing::Values(FrameCase{WindowStyle::OverlappedWindow, 0, Rect{632, 280, 1288, 799}},
        FrameCase{WindowStyle::OverlappedWindow, WindowExStyle::DialogModalFrame, Rect{630, 278, 1290, 801}},
        FrameCase{WindowStyle::Caption | WindowStyle::SystemMenu | WindowStyle::MinimizeBox, 0,
            Rect{637, 285, 1283, 794}},
        FrameCase{WindowStyle::Caption | WindowStyle::SystemMenu | WindowStyle::MinimizeBox,
            WindowExStyle::DialogModalFrame, Rect{635, 283, 1285, 796}},
        FrameCase{WindowStyle::Popup, 0, Rect{640, 300, 1280, 780}}));

TEST_F(WindowTest, FullScreenRoundTripRestoresTheWindowedFrame)
{
    const std::uint32_t windowed = WindowStyle::OverlappedWindow;
    WindowHandle w = create(windowed, WindowExStyle::DialogModalFrame);
    ASSERT_NE(w, nullptr);
    resizeClient(w, 640, 480);
    centre(w);
    Rect before;
    ASSERT_TRUE(getWindowRect(w, before));

    // The styles change before the window is stretched, so that no frame is left and the client
    // area covers the whole screen.
    setWindowStyle(w, WindowStyle::Popup);
    setWindowExStyle(w, WindowExStyle::Left);
    ASSERT_TRUE(setForegroundWindow(w));
    ASSERT_TRUE(setWindowPos(w, 0, 0, screenWidth(), screenHeight(), WindowPos::ShowWindow));
    Rect outer, client;
    getWindowRect(w, outer);
    getClientRect(w, client);
    EXPECT_EQ(outer, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(client, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(activeWindow(), w);
    EXPECT_TRUE(isWindowVisible(w));

    // Style first, then size, then position: resizeClient reads the frame that the restored style
    // produces. The extended style stays at Left, which is why the old outline does not come back
    // exactly.
    setWindowStyle(w, windowed);
    resizeClient(w, 640, 480);
    centre(w);
    getWindowRect(w, outer);
    getClientRect(w, client);
    EXPECT_EQ(client, (Rect{0, 0, 640, 480}));
    // The modal frame is gone, so the frame is 2 narrower on each side than
    // before, still centred.
    EXPECT_EQ(outer, (Rect{before.left + 2, before.top + 2, before.right - 2, before.bottom - 2}));
    EXPECT_EQ(windowStyle(w) & ~WindowStyle::Visible, windowed);
}

TEST_F(WindowTest, CreationSendsCreateThenSizeBeforeReturning)
{
    WindowHandle w = create(WindowStyle::OverlappedWindow, 0, u"Title");
    ASSERT_NE(w, nullptr);
    const auto messages = RecordingWindow::take();
    EXPECT_EQ(RecordingWindow::idsFor(messages, w), (std::vector<std::uint32_t>{Msg::Create, Msg::Size}));
    EXPECT_EQ(windowTitle(w), u"Title");
    EXPECT_EQ(windowClassName(w), m_className);
    EXPECT_FALSE(isWindowVisible(w));
    EXPECT_TRUE(needsPaint(w));
    EXPECT_TRUE(validateRect(w, nullptr));
    EXPECT_FALSE(needsPaint(w));
}

TEST_F(WindowTest, ShowingActivatesAndHidingDeactivates)
{
    WindowHandle a = create();
    WindowHandle b = create();
    RecordingWindow::take();
    // The result is the visibility before the call, not success: false here although the window
    // does get shown.
    EXPECT_FALSE(showWindow(a, ShowCommand::Show));
    EXPECT_TRUE(showWindow(a, ShowCommand::Show)); // it was visible already
    EXPECT_EQ(activeWindow(), a);
    showWindow(b, ShowCommand::Show);
    EXPECT_EQ(activeWindow(), b);
    showWindow(b, ShowCommand::Hide);
    // Hiding the active window leaves none active; a is still visible but does not take over.
    EXPECT_EQ(activeWindow(), nullptr);
    EXPECT_FALSE(isWindowVisible(b));

    std::vector<std::pair<WindowHandle, WParam>> activations;
    for (const Message& m : RecordingWindow::take())
        if (m.id == Msg::Activate) activations.emplace_back(m.window, lowWord(m.wParam));
    // The window losing activation hears of it before the other one gains it, hence a's Inactive
    // ahead of b's Active.
    const std::vector<std::pair<WindowHandle, WParam>> expected{
        {a, Active}, {a, Inactive}, {b, Active}, {b, Inactive}};
    EXPECT_EQ(activations, expected);
}

TEST_F(WindowTest, DestroyTellsTheWindowAndForgetsIt)
{
    WindowHandle w = create(WindowStyle::OverlappedWindow | WindowStyle::Visible);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(activeWindow(), w);
    // Drops the creation and activation messages, so that the next take() holds just what
    // destroyWindow sends.
    RecordingWindow::take();
    EXPECT_TRUE(destroyWindow(w));
    EXPECT_EQ(RecordingWindow::idsFor(RecordingWindow::take(), w),
        (std::vector<std::uint32_t>{Msg::Activate, Msg::Destroy}));
    EXPECT_FALSE(isWindow(w));
    EXPECT_EQ(activeWindow(), nullptr);
    EXPECT_FALSE(destroyWindow(w));
    EXPECT_EQ(lastError(), SystemError::InvalidWindowHandle);
}

TEST_F(WindowTest, HostWindowAnswersQueriesAsEmptyWindowAtOrigin)
{
    // A handle of the host's own: this layer has never seen it.
    int hostObject = 0;
    WindowHandle host = &hostObject;
    EXPECT_FALSE(isWindow(host));
    // Filled with non-zero values so that a call returning true without writing the rectangle
    // would fail the checks below.
    Rect outer{1, 2, 3, 4}, client{1, 2, 3, 4};
    EXPECT_TRUE(getWindowRect(host, outer));
    EXPECT_TRUE(getClientRect(host, client));
    EXPECT_EQ(outer, Rect{});
    EXPECT_EQ(client, Rect{});
    Point p{100, 50};
    EXPECT_TRUE(screenToClient(host, p));
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    // Changing it is refused: the layer cannot move a window it does not own.
    EXPECT_FALSE(setWindowPos(host, 0, 0, 10, 10, 0));
    EXPECT_EQ(lastError(), SystemError::InvalidWindowHandle);
    EXPECT_FALSE(showWindow(host, ShowCommand::Show));
}

TEST_F(WindowTest, ScreenToClientSubtractsTheClientOrigin)
{
    WindowHandle w = create(WindowStyle::OverlappedWindow);
    ASSERT_TRUE(setWindowPos(w, 100, 200, 656, 519, WindowPos::NoZOrder));
    Point p{108 + 5, 231 + 7}; // the client area starts inside the frame and below the title
    ASSERT_TRUE(screenToClient(w, p));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 7);
    ASSERT_TRUE(clientToScreen(w, p));
    EXPECT_EQ(p.x, 113);
    EXPECT_EQ(p.y, 238);
}

TEST_F(WindowTest, InjectedCreationFailureFailsOnceWithItsCode)
{
    // The failure is used up by the next create(), so the one after it succeeds. lastError() is
    // read in between.
    failNextWindowCreationForTesting(SystemError::NotEnoughMemory);
    EXPECT_EQ(create(), nullptr);
    EXPECT_EQ(lastError(), SystemError::NotEnoughMemory);
    EXPECT_NE(create(), nullptr);
}

} // namespace
} // namespace Nerova::Sys
