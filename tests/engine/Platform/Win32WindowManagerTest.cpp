/*
 * Checks the window manager and its windows by comparing what they report with what the Sys layer
 * holds: registered classes, apartment depth, live accelerator tables, styles, rectangles and
 * queued messages. The first tests build managers by hand, because construction and destruction
 * are themselves the subject; the ManagerTest ones take a fresh manager from SetUp and create
 * their own windows. The class name `_Vesk_` is state shared by the whole process, so a manager
 * must be gone before the next one can be built. Handles are copied out before a window is
 * released, since afterwards only the handle can still be asked about.
 */
#include "PlatformTestSupport.h"
#include "support/ResourceLimits.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Platform/PlatformSupport.h>
#include <Nerova/Platform/Win32UserHostWindow.h>

#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowClasses.h>
#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/WindowProperties.h>
#include <NerovaSys/Window/WindowStyles.h>
#include <NerovaSys/Window/Windows.h>

#include <string>

namespace Nerova::Platform {
namespace {

using Testing::ManagerTest;
using Testing::RecordingListener;
using Testing::sourceFileOf;

// Converts to char16_t so that the text can be compared with u"" literals. The length is passed
// explicitly, and the result is a copy that outlives the temporary `w`.
std::u16string wide(const String& text)
{
    const GenericString<char16_t> w(text);
    return std::u16string(w.getCStr(), static_cast<size_t>(w.getLength()));
}

TEST(Win32WindowManagerLife, RegistersItsClassInsideOneApartmentAndUndoesBoth)
{
    // Depths are compared with this starting value rather than with zero, so an apartment the
    // thread has already entered does not disturb the test.
    const int depth = Sys::ComApartment::threadDepth();
    {
        RefPtr<Win32WindowManager> manager(new Win32WindowManager(0));
        EXPECT_TRUE(Sys::isWindowClassRegistered(u"_Vesk_"));
        EXPECT_EQ(Sys::ComApartment::threadDepth(), depth + 1);
        EXPECT_EQ(wide(manager->getWindowClassName()), u"_Vesk_");
    }
    EXPECT_FALSE(Sys::isWindowClassRegistered(u"_Vesk_"));
    EXPECT_EQ(Sys::ComApartment::threadDepth(), depth);
}

// Teardown after a start-up that ran out of memory: the destructor needs
// none, and the class is gone so that the next start-up can register it.
TEST(Win32WindowManagerLife, GoesAwayWithoutMemoryAndTakesItsClassAlong)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    // The memory limit applies to a whole process, so the starved part runs in a child. A failed
    // expectation there would not reach this process's test result; the verdict travels back as
    // the exit status instead.
    const int status = Fixtures::runInChild([]() -> int {
        // Built before memory runs out, and held by a raw pointer so that the release happens at a
        // chosen moment, while the hog still holds everything.
        Win32WindowManager* manager = new Win32WindowManager(0);
        {
            Fixtures::MemoryHog hog;
            // Leaves 16 MiB (16,777,216 bytes) above current use, which the hog then consumes
            // before the manager is released.
            Fixtures::setAddressSpaceLimit(Fixtures::addressSpaceInUse() + 16 * 1024 * 1024);
            hog.takeEverything();
            manager->release();
        }
        Fixtures::setAddressSpaceLimit(0);
        return Sys::isWindowClassRegistered(u"_Vesk_") ? 1 : 0;
    });
    // An exit code exists only if the child ended normally, so a crash during teardown stops the
    // test here and shows its signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Win32WindowManagerLife, SecondManagerFailsWithClassExistsAndLeavesTheApartmentBalanced)
{
    RefPtr<Win32WindowManager> first(new Win32WindowManager(0));
    // Taken after the first manager exists, so its own apartment entry is included and only what
    // the failed second one leaves behind would show.
    const int depth = Sys::ComApartment::threadDepth();
    try {
        // The constructor throws, so this object's destructor never runs; whatever was entered
        // before the failure has to be undone on the way out.
        Win32WindowManager second(0);
        FAIL() << "a second registration of the class succeeded";
    } catch (const Win32Exception& e) {
        EXPECT_EQ(e.getErrorCode(), Sys::SystemError::ClassAlreadyExists);
        EXPECT_NE(std::char_traits<TChar>::length(e.getSystemText()), 0u);
        EXPECT_EQ(sourceFileOf(e), "src/Platform/Win32/Win32WindowManager.cpp");
    }
    EXPECT_EQ(Sys::ComApartment::threadDepth(), depth);
    // The failed attempt must not take away the class that the first manager still uses.
    EXPECT_TRUE(Sys::isWindowClassRegistered(u"_Vesk_"));
}

// The resizable setting together with the style bits expected from it, leaving out Visible.
struct CreationCase {
    bool resizable;
    uint32_t style;
};

class MainWindowCreation : public ManagerTest, public ::testing::WithParamInterface<CreationCase> { };

TEST_P(MainWindowCreation, ClientAreaIsExactCentredVisibleAndTiedToTheEngineWindow)
{
    const size_t tables = Sys::liveAcceleratorTableCount();
    Win32Window* window = createMain(640, 480, GetParam().resizable);
    ASSERT_NE(window, nullptr);
    Sys::WindowHandle handle = window->getWindowHandle();
    ASSERT_TRUE(Sys::isWindow(handle));

    Sys::Rect outer, client;
    Sys::getWindowRect(handle, outer);
    Sys::getClientRect(handle, client);
    EXPECT_EQ(client, (Sys::Rect{0, 0, 640, 480}));
    // The outer frame is what gets centred, not the client area. With a 1920 pixel wide screen and
    // a 646 pixel frame, left would be (1920 - 646) / 2 = 637.
    EXPECT_EQ(outer.left, (Sys::screenWidth() - outer.width()) / 2);
    EXPECT_EQ(outer.top, (Sys::screenHeight() - outer.height()) / 2);
    EXPECT_EQ(window->getSize().width, 640);
    EXPECT_EQ(window->getSize().height, 480);

    EXPECT_EQ(Sys::windowStyle(handle) & ~Sys::WindowStyle::Visible, GetParam().style);
    // No icon: the frame is a modal one.
    EXPECT_EQ(Sys::windowExStyle(handle), Sys::WindowExStyle::DialogModalFrame);
    EXPECT_TRUE(Sys::isWindowVisible(handle));
    EXPECT_TRUE(window->isActive());
    EXPECT_FALSE(Sys::needsPaint(handle));
    // The property holds the address of the Win32WindowBase part. The inner cast matters because a
    // base part may lie at another address than the whole object, and void* would lose the
    // difference.
    EXPECT_EQ(Sys::windowProperty(handle, u"_VeskProp_"),
        static_cast<void*>(static_cast<Win32WindowBase*>(window)));
    EXPECT_EQ(Sys::windowClassName(handle), u"_Vesk_");
    EXPECT_EQ(Sys::windowTitle(handle), u"Main");
    EXPECT_EQ(Sys::liveAcceleratorTableCount(), tables + 1);

    // Releasing the main window destroys the system window and its table.
    m_manager->finalize();
    // `window` must not be used from here on. TearDown finalizes the manager once more, so a
    // repeated finalize has to be harmless.
    EXPECT_FALSE(Sys::isWindow(handle));
    EXPECT_EQ(Sys::liveAcceleratorTableCount(), tables);
}

// The styles differ by 0x050000: bits 0x040000 and 0x010000 are set only for the resizable window.
INSTANTIATE_TEST_SUITE_P(Styles, MainWindowCreation,
    ::testing::Values(CreationCase{true, 0xCF0000u}, CreationCase{false, 0xCA0000u}));

TEST_F(ManagerTest, FullScreenRoundTripRestoresStyleSizeAndCentring)
{
    Win32Window* window = createMain();
    Sys::WindowHandle handle = window->getWindowHandle();
    Sys::Rect windowed;
    Sys::getWindowRect(handle, windowed);

    window->setFullScreenEnabled(true);
    EXPECT_TRUE(window->isFullScreenEnabled());
    Sys::Rect outer, client;
    Sys::getWindowRect(handle, outer);
    // A popup without a frame has equal outer and client sizes, so getSize must give the full
    // screen size too.
    EXPECT_EQ(outer, (Sys::Rect{0, 0, Sys::screenWidth(), Sys::screenHeight()}));
    EXPECT_EQ(Sys::windowStyle(handle) & ~Sys::WindowStyle::Visible, Sys::WindowStyle::Popup);
    EXPECT_EQ(window->getSize().width, Sys::screenWidth());
    EXPECT_EQ(window->getSize().height, Sys::screenHeight());
    EXPECT_EQ(Sys::activeWindow(), handle);

    window->setFullScreenEnabled(false);
    EXPECT_FALSE(window->isFullScreenEnabled());
    Sys::getWindowRect(handle, outer);
    Sys::getClientRect(handle, client);
    EXPECT_EQ(client, (Sys::Rect{0, 0, 640, 480}));
    EXPECT_EQ(Sys::windowStyle(handle) & ~Sys::WindowStyle::Visible, 0xCF0000u);
    // Centring uses the new, narrower frame, so left is not the value from creation: it lies
    // ModalFrameWidth further right, half of the width lost.
    EXPECT_EQ(outer.left, (Sys::screenWidth() - outer.width()) / 2);
    EXPECT_EQ(outer.top, (Sys::screenHeight() - outer.height()) / 2);
    // The extended style stays plain after full screen, so the frame is the
    // modal frame's width smaller than at creation.
    EXPECT_EQ(Sys::windowExStyle(handle), Sys::WindowExStyle::Left);
    EXPECT_EQ(outer.width(), windowed.width() - 2 * Sys::ModalFrameWidth);
    EXPECT_EQ(window->getSize().width, 640);
    EXPECT_EQ(window->getSize().height, 480);
}

/// The host keeps its window open when asked to close it.
Sys::MessageResult hostProcedure(Sys::WindowHandle w, uint32_t id, Sys::WParam wp, Sys::LParam lp)
{
    // Answered here because the default handling of a close message in Win32 destroys the window.
    if (id == Sys::Msg::Close) {
        return 0;
    }
    return Sys::defaultWindowProc(w, id, wp, lp);
}

TEST_F(ManagerTest, HostWindowIsWrappedNotCreatedAndItsSizeIsAskedEachTime)
{
    // A stand-in for the host's window: a window of a class of its own.
    Sys::WindowClassDesc hostClass;
    hostClass.procedure = &hostProcedure;
    hostClass.name = u"_HostClass_";
    ASSERT_NE(Sys::registerWindowClass(hostClass), 0);
    Sys::WindowCreateDesc desc;
    desc.className = u"_HostClass_";
    desc.style = Sys::WindowStyle::Popup;
    desc.width = 300;
    desc.height = 200;
    Sys::WindowHandle host = Sys::createWindow(desc);
    ASSERT_NE(host, nullptr);

    WindowCreationSettings settings;
    settings.userWindowHandle = host;
    m_manager->createMainWindow(settings);
    // A non-null userWindowHandle selects this type instead of Win32Window; the cast gives null if
    // the manager made a window of its own.
    auto* window = dynamic_cast<Win32UserHostWindow*>(m_manager->getMainWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getWindowHandle(), host);
    EXPECT_EQ(PlatformSupport::getWindowHandle(window), host);
    EXPECT_EQ(Sys::windowProperty(host, u"_VeskProp_"), nullptr);
    EXPECT_EQ(window->getSize().width, 300);
    EXPECT_EQ(window->getSize().height, 200);
    // Resizes behind the engine's back. NoMove makes the two zeros for the position irrelevant,
    // and a size remembered from creation would still read 300 by 200.
    Sys::setWindowPos(host, 0, 0, 800, 600, Sys::WindowPos::NoMove);
    EXPECT_EQ(window->getSize().width, 800);
    EXPECT_EQ(window->getSize().height, 600);
    EXPECT_FALSE(window->isFullScreenEnabled());

    // The host's messages stay the host's: no event reaches the engine.
    RecordingListener listener;
    window->addEventListener(&listener, 0);
    Sys::postMessage(host, Sys::Msg::MouseMove, 0, Sys::packLParam(5, 5));
    Sys::postMessage(host, Sys::Msg::Close, 0, 0);
    // doEvents pumps the host's messages as well, but they go to hostProcedure, so neither the
    // listener nor the end request may notice them.
    m_manager->doEvents();
    EXPECT_TRUE(listener.events.empty());
    EXPECT_FALSE(m_manager->isEndRequested());

    m_manager->finalize();
    EXPECT_TRUE(Sys::isWindow(host)); // never destroyed by the engine
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    Sys::destroyWindow(host);
    EXPECT_TRUE(Sys::unregisterWindowClass(u"_HostClass_", nullptr));
}

TEST_F(ManagerTest, HandleOfNoLayerWindowIsAHostOfSizeZero)
{
    // Its address serves as a handle that is not null yet names no system window; asking for the
    // size must give zero rather than raise.
    int hostObject = 0;
    WindowCreationSettings settings;
    settings.userWindowHandle = &hostObject;
    m_manager->createMainWindow(settings);
    EXPECT_EQ(m_manager->getMainWindow()->getSize().width, 0);
    EXPECT_EQ(m_manager->getMainWindow()->getSize().height, 0);
}

TEST_F(ManagerTest, SubWindowIsAlwaysCreatedAndOwnedByTheCaller)
{
    int hostObject = 0;
    WindowCreationSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.userWindowHandle = &hostObject; // ignored for a sub-window
    RefPtr<Window> sub(m_manager->createSubWindow(settings));
    auto* window = dynamic_cast<Win32Window*>(sub.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getSize().width, 320);
    // The manager does not adopt a sub-window as its main window, and the reset below destroys it,
    // so `sub` holds the last reference.
    EXPECT_EQ(m_manager->getMainWindow(), nullptr);
    const Sys::WindowHandle handle = window->getWindowHandle();
    sub.reset();
    EXPECT_FALSE(Sys::isWindow(handle));
}

TEST_F(ManagerTest, FailedCreationRaisesAndLeavesNothingBehind)
{
    // The class disappears behind the manager's back.
    ASSERT_TRUE(Sys::unregisterWindowClass(u"_Vesk_", Sys::moduleHandle()));
    try {
        createMain();
        FAIL() << "a window of an unregistered class was created";
    } catch (const Win32Exception& e) {
        EXPECT_EQ(e.getErrorCode(), Sys::SystemError::CannotFindWindowClass);
    }
    EXPECT_EQ(m_manager->getMainWindow(), nullptr);
}

TEST_F(ManagerTest, QuitMessageEndsTheLoopAndPostedMessagesAreDispatched)
{
    Win32Window* window = createMain();
    RecordingListener listener;
    window->addEventListener(&listener, 0);
    Sys::postMessage(window->getWindowHandle(), Sys::Msg::KeyDown, Sys::VirtualKey::A, 0);
    // Posted between the two key messages, so a pump that stopped at the quit could lose the key
    // release.
    Sys::postQuitMessage(0);
    Sys::postMessage(window->getWindowHandle(), Sys::Msg::KeyUp, Sys::VirtualKey::A, 0);
    m_manager->doEvents();
    EXPECT_TRUE(m_manager->isEndRequested());
    ASSERT_EQ(listener.events.size(), 2u); // the pump goes on after the quit
    EXPECT_EQ(listener.events[0].type, WindowEventType::KeyDown);
    EXPECT_EQ(listener.events[1].type, WindowEventType::KeyUp);
    EXPECT_EQ(Sys::pendingMessageCount(), 0u);
}

// A Window with no system window behind it; the empty overrides only make it possible to create
// one.
struct NotASystemWindow : Window {
    WindowSize getSize() override { return {}; }
    void setFullScreenEnabled(bool) override { }
    bool isFullScreenEnabled() const override { return false; }
    bool isActive() const override { return false; }
    void setCursorVisible(bool) override { }
    void captureMouse() override { }
    void releaseMouseCapture() override { }
    void addEventListener(IEventListener*, int) override { }
    void removeEventListener(IEventListener*) override { }
};

TEST_F(ManagerTest, OnlySystemWindowsHaveAHandle)
{
    Win32Window* window = createMain();
    EXPECT_EQ(PlatformSupport::getWindowHandle(window), window->getWindowHandle());
    NotASystemWindow other;
    // Both casts are needed, as the list must have a single element type. The foreign window and
    // the null pointer must be refused in the same way.
    for (Window* w : {static_cast<Window*>(&other), static_cast<Window*>(nullptr)}) {
        try {
            PlatformSupport::getWindowHandle(w);
            FAIL();
        } catch (const ArgumentException& e) {
            // The throw site shows that getWindowHandle's own source file raised the error, not
            // something deeper.
            EXPECT_EQ(sourceFileOf(e), "src/Platform/Win32/PlatformSupport_Win32.cpp");
        }
    }
}

} // namespace
} // namespace Nerova::Platform
