/*
 * Takes a platform manager through initialize and dispose with its main window created on the
 * calling thread, created on an internal UI thread, or wrapped around a host's handle. The fixture
 * notes the apartment depth and the accelerator table count before a test and compares them
 * afterwards, when the manager held by the test body is already gone. Creation failures come from
 * a hook that has to be armed before initialize runs.
 */
#include "PlatformTestSupport.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Platform/PlatformManager.h>
#include <Nerova/Platform/Win32UserHostWindow.h>
#include <Nerova/Threading/EventFlag.h>

#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowClasses.h>
#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/WindowTestHooks.h>
#include <NerovaSys/Window/Windows.h>

#include <atomic>
#include <thread>

namespace Nerova::Platform {
namespace {

using Testing::RecordingListener;

/// What the platform manager leaves behind once disposed must be nothing.
class PlatformManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken as a baseline, so that apartments or tables already there before the test do not
        // count against it.
        m_comDepth = Sys::ComApartment::threadDepth();
        m_acceleratorTables = Sys::liveAcceleratorTableCount();
    }
    void TearDown() override
    {
        // The test body's locals are destroyed before this runs, so the class has to be gone even
        // where a test never calls dispose.
        EXPECT_FALSE(Sys::isWindowClassRegistered(u"_Vesk_"));
        EXPECT_EQ(Sys::ComApartment::threadDepth(), m_comDepth);
        EXPECT_EQ(Sys::liveAcceleratorTableCount(), m_acceleratorTables);
    }
    int m_comDepth = 0;
    size_t m_acceleratorTables = 0;
};

TEST_F(PlatformManagerTest, CallersThreadOwnsTheMainWindowUntilDispose)
{
    RefPtr<PlatformManager> platform(new PlatformManager);
    EXPECT_EQ(platform->getMainWindow(), nullptr);
    PlatformManagerSettings settings;
    settings.title = NR_T("Game");
    platform->initialize(settings);
    auto* window = dynamic_cast<Win32Window*>(platform->getMainWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getSize().width, 640);
    EXPECT_EQ(window->getSize().height, 480);
    // Copied out now, so that the check after dispose needs no window object.
    const Sys::WindowHandle handle = window->getWindowHandle();
    EXPECT_EQ(Sys::windowTitle(handle), u"Game");
    EXPECT_EQ(Sys::ComApartment::threadDepth(), m_comDepth + 1);

    platform->dispose();
    EXPECT_FALSE(Sys::isWindow(handle));
    EXPECT_EQ(platform->getMainWindow(), nullptr);
    platform->dispose(); // a second time changes nothing
}

TEST_F(PlatformManagerTest, TitleReachesTheSystemWindowAsUtf16)
{
    RefPtr<PlatformManager> platform(new PlatformManager);
    PlatformManagerSettings settings;
    // The narrow flavour holds it in the ANSI code page (UTF-8 by default).
    settings.title = NR_T("\u30bf\u30a4\u30c8\u30eb \u00e9");
    platform->initialize(settings);
    auto* window = static_cast<Win32Window*>(platform->getMainWindow());
    // A title widened byte by byte would come out changed here, as the characters lie outside
    // ASCII.
    EXPECT_EQ(Sys::windowTitle(window->getWindowHandle()), u"\u30bf\u30a4\u30c8\u30eb \u00e9");
}

TEST_F(PlatformManagerTest, HostWindowBecomesTheMainWindow)
{
    int hostObject = 0;
    RefPtr<PlatformManager> platform(new PlatformManager);
    PlatformManagerSettings settings;
    // The address of a local serves as a distinct handle value that is not null; no system window
    // belongs to it.
    settings.userWindowHandle = &hostObject;
    platform->initialize(settings);
    auto* window = dynamic_cast<Win32UserHostWindow*>(platform->getMainWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getWindowHandle(), static_cast<Sys::WindowHandle>(&hostObject));
    // Released without dispose: the destructor disposes.
}

/// Tells a waiting test which thread heard a key.
struct KeyWatcher : IEventListener {
    bool onEvent(const PlatformEventArgs& e) override
    {
        if (e.type == WindowEventType::KeyDown) {
            // The id is written before the flag is set, and the test reads it only after wait
            // returns. That order is what lets a plain member pass from one thread to the other.
            thread = std::this_thread::get_id();
            heard.set();
        }
        return false;
    }
    std::thread::id thread;
    Threading::EventFlag heard;
};

TEST_F(PlatformManagerTest, UIThreadCreatesAndPumpsTheMainWindow)
{
    RefPtr<PlatformManager> platform(new PlatformManager);
    PlatformManagerSettings settings;
    settings.useInternalUIThread = true;
    platform->initialize(settings);
    auto* window = dynamic_cast<Win32Window*>(platform->getMainWindow());
    ASSERT_NE(window, nullptr); // it exists once initialize returns
    const Sys::WindowHandle handle = window->getWindowHandle();

    // The test thread feeds input; the UI thread's pump delivers it.
    KeyWatcher watcher;
    // The listener has to be in place before the key is posted. Otherwise the pump could deliver
    // the key unheard and the wait below would not end.
    window->addEventListener(&watcher, 0);
    ASSERT_TRUE(Sys::postMessage(handle, Sys::Msg::KeyDown, Sys::VirtualKey::Space, 0));
    watcher.heard.wait();
    EXPECT_NE(watcher.thread, std::this_thread::get_id());

    // The watcher is never removed from the window and is destroyed before platform, so the window
    // has to go here, while the watcher still exists.
    platform->dispose();
    EXPECT_FALSE(Sys::isWindow(handle));
}

TEST_F(PlatformManagerTest, FailedCreationOnTheUIThreadIsRaisedInsteadOfHanging)
{
    RefPtr<PlatformManager> platform(new PlatformManager);
    PlatformManagerSettings settings;
    settings.useInternalUIThread = true;
    // Armed on the test thread, yet it has to hit the creation that the UI thread carries out.
    Sys::failNextWindowCreationForTesting(Sys::SystemError::NotEnoughMemory);
    // Raised again from the thread, so as the base class.
    EXPECT_THROW(platform->initialize(settings), Exception);
    EXPECT_EQ(platform->getMainWindow(), nullptr);
    // Dispose has to accept a manager whose initialize failed; TearDown then checks that the class
    // and the apartment went away too.
    platform->dispose();
}

TEST_F(PlatformManagerTest, FailedCreationOnTheCallersThreadRaisesTheSystemError)
{
    RefPtr<PlatformManager> platform(new PlatformManager);
    Sys::failNextWindowCreationForTesting(Sys::SystemError::NotEnoughMemory);
    try {
        platform->initialize(PlatformManagerSettings{});
        FAIL();
    } catch (const Win32Exception& e) {
        // Without a thread in between, the exception keeps its own type, so the system's error
        // code can still be read.
        EXPECT_EQ(e.getErrorCode(), Sys::SystemError::NotEnoughMemory);
    }
    platform->dispose();
}

} // namespace
} // namespace Nerova::Platform
