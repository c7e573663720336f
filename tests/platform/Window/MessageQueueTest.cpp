/*
 * Follows messages from posting or sending to the window procedure. Posted messages wait in the
 * queue of the thread owning the window until they are peeked or taken and then dispatched, while
 * sent ones reach the procedure before the call returns. The recording procedure logs what
 * arrives, so the tests compare that log with what is still pending. Further tests cover quitting,
 * destroyed windows, refused creation and the packing of two words into one parameter.
 */
#include "RecordingWindow.h"

#include <NerovaSys/Window/SystemErrors.h>

#include <thread>

namespace Nerova::Sys {
namespace {

using Testing::RecordingWindow;
using Testing::WindowTest;

TEST_F(WindowTest, PostedMessagesComeOutInOrderAndQuitEndsTheLoop)
{
    WindowHandle w = create();
    // Drops the messages logged during creation, so the log later holds only what the pump
    // dispatched.
    RecordingWindow::take();
    ASSERT_TRUE(postMessage(w, Msg::KeyDown, VirtualKey::A, 0));
    ASSERT_TRUE(postMessage(nullptr, Msg::User, 7, 0)); // to the thread itself
    ASSERT_TRUE(postMessage(w, Msg::MouseMove, 0, packLParam(100, 50)));
    postQuitMessage(3);
    ASSERT_TRUE(postMessage(w, Msg::KeyUp, VirtualKey::A, 0));
    // The quit request counts as a message here: key down, user, mouse move, quit and key up make
    // 5.
    EXPECT_EQ(pendingMessageCount(), 5u);

    // Looking without removing leaves the queue as it was.
    Message m;
    ASSERT_TRUE(peekMessage(m, PeekMode::NoRemove));
    EXPECT_EQ(m.id, Msg::KeyDown);
    EXPECT_EQ(pendingMessageCount(), 5u);

    // The pump a window manager runs: look, take, dispatch until quit.
    std::vector<std::uint32_t> taken;
    int exitCode = -1;
    // Peeking first keeps getMessage from waiting on an empty queue. The loop normally ends
    // through the break at quit, while one message is still queued.
    while (peekMessage(m, PeekMode::NoRemove)) {
        // getMessage returns false for the quit message and hands over the exit code in wParam.
        if (!getMessage(m)) {
            exitCode = static_cast<int>(m.wParam);
            break;
        }
        taken.push_back(m.id);
        // Translating the key press queues nothing extra here; another message would show in the
        // taken list or the pending count.
        translateMessage(m);
        dispatchMessage(m);
    }
    EXPECT_EQ(taken, (std::vector<std::uint32_t>{Msg::KeyDown, Msg::User, Msg::MouseMove}));
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(pendingMessageCount(), 1u); // the message after quit waits

    // Only window messages reach the procedure, with their parameters; the
    // thread message does not.
    const auto received = RecordingWindow::take();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].id, Msg::KeyDown);
    EXPECT_EQ(received[0].wParam, static_cast<WParam>(VirtualKey::A));
    EXPECT_EQ(received[1].id, Msg::MouseMove);
    EXPECT_EQ(signedLowWord(received[1].lParam), 100);
    EXPECT_EQ(signedHighWord(received[1].lParam), 50);
}

TEST_F(WindowTest, PeekWithWindowFilterSkipsOtherMessages)
{
    WindowHandle a = create();
    WindowHandle b = create();
    postMessage(a, Msg::User, 1, 0);
    postMessage(b, Msg::User, 2, 0);
    Message m;
    // The older message for a is passed over, not removed, and the unfiltered peek below still
    // finds it.
    ASSERT_TRUE(peekMessage(m, PeekMode::Remove, b));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_FALSE(peekMessage(m, PeekMode::Remove, b));
    ASSERT_TRUE(peekMessage(m, PeekMode::Remove));
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_FALSE(peekMessage(m, PeekMode::Remove));
}

TEST_F(WindowTest, SendCallsTheProcedureAtOnce)
{
    WindowHandle w = create();
    RecordingWindow::take();
    postMessage(w, Msg::User, 1, 0);
    // The sent message overtakes the posted one, and its result, here 0 from the default
    // procedure, comes back to the caller.
    EXPECT_EQ(sendMessage(w, Msg::User + 1, 2, 3), 0);
    const auto received = RecordingWindow::take();
    ASSERT_EQ(received.size(), 1u); // the posted one still waits
    EXPECT_EQ(received[0].id, Msg::User + 1);
    EXPECT_EQ(received[0].lParam, 3);
    EXPECT_EQ(pendingMessageCount(), 1u);
}

TEST_F(WindowTest, UnhandledCloseDestroysTheWindow)
{
    WindowHandle w = create();
    RecordingWindow::take();
    sendMessage(w, Msg::Close, 0, 0);
    EXPECT_FALSE(isWindow(w));
    // Close is logged before the default procedure handles it; that handling destroys the window,
    // which sends Destroy from inside the same call.
    EXPECT_EQ(RecordingWindow::idsFor(RecordingWindow::take(), w),
        (std::vector<std::uint32_t>{Msg::Close, Msg::Destroy}));
}

TEST_F(WindowTest, MessagesOfDestroyedWindowAreDropped)
{
    WindowHandle w = create();
    postMessage(w, Msg::User, 1, 0);
    postMessage(nullptr, Msg::User, 2, 0);
    // Destroying w removes its queued message, but the thread message with wParam 2 belongs to no
    // window and stays.
    destroyWindow(w);
    Message m;
    ASSERT_TRUE(peekMessage(m, PeekMode::Remove));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_FALSE(peekMessage(m, PeekMode::Remove));
    // A message built by hand for the dead window is dispatched to nobody and gives 0.
    EXPECT_EQ(dispatchMessage(Message{w, Msg::User, 0, 0}), 0);
    EXPECT_FALSE(postMessage(w, Msg::User, 0, 0));
    EXPECT_EQ(lastError(), SystemError::InvalidWindowHandle);
    EXPECT_EQ(sendMessage(w, Msg::User, 0, 0), 0);
}

TEST_F(WindowTest, MessagePostedFromAnotherThreadReachesTheOwnersQueue)
{
    WindowHandle w = create();
    std::thread poster([w] {
        postMessage(w, Msg::User, 42, 0);
        // The poster's own queue holds nothing of it.
        Message m;
        EXPECT_FALSE(peekMessage(m, PeekMode::NoRemove));
    });
    Message m;
    ASSERT_TRUE(getMessage(m)); // waits for the other thread if need be
    poster.join();
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.wParam, 42u);
}

// Answers Create with -1 and leaves the rest to the default procedure, so creation fails at that
// step alone.
MessageResult refuseCreation(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam)
{
    if (id == Msg::Create) return -1;
    return defaultWindowProc(window, id, wParam, lParam);
}

TEST(WindowCreation, CreateAnsweredWithMinusOneCancelsTheWindow)
{
    WindowClassDesc desc;
    desc.procedure = &refuseCreation;
    desc.name = u"_Refuse_";
    ASSERT_NE(registerWindowClass(desc), 0);
    WindowCreateDesc create;
    create.className = u"_Refuse_";
    EXPECT_EQ(createWindow(create), nullptr);
    // A class with open windows cannot be unregistered, so success here proves that the cancelled
    // window is gone.
    EXPECT_TRUE(unregisterWindowClass(u"_Refuse_", nullptr)); // no window of it is left
}

struct PackCase {
    int low, high;
};

TEST(MessagePacking, WordsRoundTripWithTheirSign)
{
    // Each value must fit a signed 16-bit word; 32767 and -32768 are its limits, and the negative
    // pairs show that the low word's sign does not spill into the high one.
    for (const PackCase& c : {PackCase{0, 0}, PackCase{640, 480}, PackCase{-1, -2}, PackCase{32767, -32768},
             PackCase{-120, 240}}) {
        const LParam l = packLParam(c.low, c.high);
        EXPECT_EQ(signedLowWord(l), c.low);
        EXPECT_EQ(signedHighWord(l), c.high);
        const WParam w = packWParam(c.low, c.high);
        EXPECT_EQ(signedLowWord(w), c.low);
        EXPECT_EQ(signedHighWord(w), c.high);
    }
    // As an unsigned word, -120 is 65536 - 120 = 65416, or 0xFF88.
    EXPECT_EQ(highWord(packWParam(0, -120)), 0xFF88u);
    EXPECT_EQ(lowWord(packLParam(640, 480)), 640u);
}

} // namespace
} // namespace Nerova::Sys
