/*
 * Checks how GUIManager offers input to its contexts: in the order they were added, until one
 * reports the event as handled. Recording contexts write each call into a log, and the tests
 * compare that log with the expected lines. A table of injections drives the first two tests, so
 * the same rules are checked for different kinds of input. The others cover exceptions, contexts
 * that leave during an event, reference counts, and the path from a window event through the
 * application to the manager and on to teardown.
 */
#include <Nerova/ApplicationImpl.h>
#include <Nerova/ApplicationSettings.h>
#include <Nerova/ApplicationTestHooks.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/GUI/GUIContext.h>
#include <Nerova/GUI/GUIManager.h>
#include <Nerova/Platform/PlatformEventArgs.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace Nerova;
using Platform::KeyCode;
using Platform::MouseButton;
using Platform::PlatformEventArgs;
using Platform::WindowEventType;

namespace {

// A context that writes every call, with its arguments, into a shared log
// and answers as told.
class RecordingContext : public GUIContext {
public:
    // The log is kept by reference so that several contexts can share it and their order can be
    // read off. It must outlive them, so the tests declare it before the contexts.
    RecordingContext(std::vector<std::string>& log, std::string name, bool handles) :
        m_log(log), m_name(std::move(name)), m_handles(handles)
    { }

    // Runs inside the call, after the line is logged; a hook that throws therefore still leaves
    // its line.
    std::function<void()> onCall;

    bool onMouseMove(float x, float y) override { return record("move", x, y); }
    bool onMouseButtonDown(MouseButton b, float x, float y) override { return record("down", int(b), x, y); }
    bool onMouseButtonUp(MouseButton b, float x, float y) override { return record("up", int(b), x, y); }
    bool onMouseWheel(int delta, float x, float y) override { return record("wheel", delta, x, y); }
    bool onKeyDown(KeyCode key, bool alt, bool shift, bool control) override
    {
        return record("key", int(key), alt, shift, control);
    }
    bool onKeyUp(KeyCode key, bool, bool, bool) override { return record("keyup", int(key)); }
    // Logged as an int so that the line shows the code unit's number and not a character.
    bool onChar(char16_t c) override { return record("char", int(c)); }

private:
    // Joins the name, the operation and the arguments with spaces. Bools print as 1 or 0, so alt
    // and control without shift end a key line with "1 0 1". The hook runs before the return, so
    // it can end the call by throwing.
    template <typename... Args>
    bool record(const char* what, Args... args)
    {
        std::ostringstream line;
        line << m_name << ' ' << what;
        ((line << ' ' << args), ...);
        m_log.push_back(line.str());
        if (onCall) {
            onCall();
        }
        return m_handles;
    }

    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_handles;
};

struct Injection {
    const char* what;
    std::function<bool(GUIManager&)> inject;
    const char* recorded; // what a context named "c" logs for it
};

// The table is built on the first call and shared after that, so callers get a reference to read
// from.
const std::vector<Injection>& injections()
{
    // The two coordinates differ in every mouse row, so swapping x and y on the way would change
    // the recorded line.
    static const std::vector<Injection> all = {
        {"move", [](GUIManager& m) { return m.injectMouseMove(1.5f, -2.25f); }, "c move 1.5 -2.25"},
        {"down", [](GUIManager& m) { return m.injectMouseButtonDown(MouseButton::Right, 3, 4); },
            "c down 2 3 4"},
        {"up", [](GUIManager& m) { return m.injectMouseButtonUp(MouseButton::Middle, 5, 6); }, "c up 3 5 6"},
        {"wheel", [](GUIManager& m) { return m.injectMouseWheel(-3, 7, 8); }, "c wheel -3 7 8"},
        {"key", [](GUIManager& m) { return m.injectKeyDown(KeyCode::Oem6, true, false, true); },
            "c key 80 1 0 1"},
        {"char", [](GUIManager& m) { return m.injectChar(u'\u00e9'); }, "c char 233"},
    };
    return all;
}

} // namespace

TEST(GUIManager, EachInjectionReachesItsOperationWithItsArguments)
{
    for (const Injection& injection : injections()) {
        SCOPED_TRACE(injection.what);
        std::vector<std::string> log;
        RefPtr<GUIManager> manager(new GUIManager());
        EXPECT_FALSE(injection.inject(*manager)); // no contexts

        RefPtr<RecordingContext> context(new RecordingContext(log, "c", true));
        manager->addContext(context.get());
        EXPECT_TRUE(injection.inject(*manager));
        // Comparing the whole log also shows that the context was called just once.
        EXPECT_EQ(log, std::vector<std::string>{injection.recorded});
    }
}

TEST(GUIManager, TheFirstContextThatHandlesAnEventHidesItFromTheRest)
{
    for (const Injection& injection : injections()) {
        SCOPED_TRACE(injection.what);
        std::vector<std::string> log;
        RefPtr<GUIManager> manager(new GUIManager());
        RefPtr<RecordingContext> first(new RecordingContext(log, "first", false));
        RefPtr<RecordingContext> second(new RecordingContext(log, "second", false));
        RefPtr<RecordingContext> third(new RecordingContext(log, "third", true));
        manager->addContext(first.get());
        manager->addContext(second.get());

        // Nobody handles the event, so both contexts are asked and the result is false.
        EXPECT_FALSE(injection.inject(*manager));
        ASSERT_EQ(log.size(), 2u);
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // test for the prefix.
        EXPECT_EQ(log[0].rfind("first ", 0), 0u);
        EXPECT_EQ(log[1].rfind("second ", 0), 0u);

        log.clear();
        // Taking second out and adding it again after third gives the order first, third, second.
        // As third handles the event, the log has two lines and second is not asked.
        manager->removeContext(second.get());
        manager->addContext(third.get());
        manager->addContext(second.get());
        EXPECT_TRUE(injection.inject(*manager));
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].rfind("third ", 0), 0u);
    }
}

TEST(GUIManager, AThrowingContextEndsTheInjection)
{
    std::vector<std::string> log;
    RefPtr<GUIManager> manager(new GUIManager());
    RefPtr<RecordingContext> failing(new RecordingContext(log, "failing", false));
    RefPtr<RecordingContext> after(new RecordingContext(log, "after", true));
    failing->onCall = [] { NR_THROW(InvalidOperationException); };
    manager->addContext(failing.get());
    manager->addContext(after.get());
    EXPECT_THROW(manager->injectMouseMove(0, 0), InvalidOperationException);
    // The one line belongs to the failing context, which logs before it throws; the context after
    // it is not reached.
    EXPECT_EQ(log.size(), 1u);
    // The two references are the test's handle and the manager's; one left behind by the
    // interrupted loop would make it 3.
    EXPECT_EQ(failing->getReferenceCount(), 2); // the loop gave back what it held
}

TEST(GUIManager, ContextsAreHeldAndMayLeaveWhileTheyHandleAnEvent)
{
    std::vector<std::string> log;
    RefPtr<GUIManager> manager(new GUIManager());
    auto* leaving = new RecordingContext(log, "leaving", false);
    auto* next = new RecordingContext(log, "next", false);
    manager->addContext(leaving);
    manager->addContext(next);
    EXPECT_EQ(leaving->getReferenceCount(), 2);
    // From here on the manager's references alone keep the two contexts alive.
    leaving->release();
    next->release();

    // The first context takes both out of the list, dropping their last
    // references, while it handles the event: the injection still reaches
    // the second and touches nothing freed.
    leaving->onCall = [&] {
        // The running lambda is stored in the very context it removes. If this dropped the last
        // reference, the lambda and its captures would be destroyed before the next line uses
        // them, so the injection has to hold the context during the call.
        manager->removeContext(leaving);
        manager->removeContext(next);
    };
    EXPECT_FALSE(manager->injectMouseMove(1, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"leaving move 1 1", "next move 1 1"}));
    EXPECT_EQ(manager->getContextCount(), 0);
    EXPECT_THROW(manager->addContext(nullptr), ArgumentException);
    EXPECT_FALSE(manager->removeContext(leaving));
}

TEST(GUIManager, FinalizeReleasesTheHeldObjectOnce)
{
    auto* held = new RefObject();
    // The test takes a second reference so that one release too many would show as a count of 1
    // and not free the object under test.
    held->addRef();
    {
        RefPtr<GUIManager> manager(new GUIManager(held));
        EXPECT_EQ(held->getReferenceCount(), 3);
        manager->finalize();
        EXPECT_EQ(held->getReferenceCount(), 2);
        // Calling it again must give nothing back, and neither may the destructor at the end of
        // the scope: the count stays at 2 throughout.
        manager->finalize();
        EXPECT_EQ(held->getReferenceCount(), 2);
    }
    EXPECT_EQ(held->getReferenceCount(), 2);
    held->release();
    held->release();
}

TEST(ApplicationForwarding, WindowEventsReachTheGUIManagerOfTheApplication)
{
    RefPtr<ApplicationImpl> application(ApplicationImpl::create(ApplicationSettings()));
    PlatformEventArgs move;
    move.type = WindowEventType::MouseMove;
    move.mouse.x = 10;
    move.mouse.y = -20;
    EXPECT_FALSE(application->onEvent(move)); // no GUI manager

    std::vector<std::string> log;
    auto* held = new RefObject();
    RefPtr<GUIManager> manager(new GUIManager(held));
    // Leaves the manager with the only reference to the held object.
    held->release();
    RefPtr<RecordingContext> context(new RecordingContext(log, "c", true));
    manager->addContext(context.get());
    ApplicationTestHooks::setGUIManager(application.get(), manager.get());

    struct Case {
        PlatformEventArgs event;
        bool handled;
        const char* recorded; // null: nothing reaches the GUI
    };
    // Fills mouse and key fields alike whatever the type, so the recorded line shows which of them
    // the application reads for that event.
    auto event = [](WindowEventType type) {
        PlatformEventArgs e;
        e.type = type;
        e.mouse.x = 320;
        e.mouse.y = -7;
        e.mouse.button = MouseButton::Left;
        e.mouse.wheelDelta = 2;
        e.key.keyCode = KeyCode::Enter;
        e.key.isShift = true;
        e.key.charCode = 'A';
        return e;
    };
    PlatformEventArgs highChar = event(WindowEventType::Char);
    // 0xE9 is 233, but as a signed char it is -23, which would widen to 65513 in a char16_t. The
    // conversion therefore has to go through the unsigned byte.
    highChar.key.charCode = static_cast<char>(0xE9);
    // The KeyDown row expects "0 1 0" because only shift is set. A key release is not passed on,
    // although the context has an operation for it.
    const Case cases[] = {
        {event(WindowEventType::MouseDown), true, "c down 1 320 -7"},
        {event(WindowEventType::MouseUp), true, "c up 1 320 -7"},
        {event(WindowEventType::MouseMove), true, "c move 320 -7"},
        {event(WindowEventType::MouseWheel), true, "c wheel 2 320 -7"},
        {event(WindowEventType::KeyDown), true, "c key 62 0 1 0"},
        {event(WindowEventType::Char), true, "c char 65"},
        {highChar, true, "c char 233"}, // the byte, not a sign-extended value
        {event(WindowEventType::KeyUp), false, nullptr},
        {event(WindowEventType::Close), false, nullptr},
        {event(WindowEventType::Unknown), false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.event.type));
        log.clear();
        EXPECT_EQ(application->onEvent(k.event), k.handled);
        // An empty log is expected where recorded is null, so an event that reaches the context
        // without being handled fails too.
        EXPECT_EQ(log, k.recorded ? std::vector<std::string>{k.recorded} : std::vector<std::string>{});
    }

    // Teardown finalises the manager: its held object goes with it.
    held->addRef();
    EXPECT_EQ(held->getReferenceCount(), 2);
    application.reset();
    // The test still holds the manager, so its destructor has not run; the reference was given
    // back by the finalising alone.
    EXPECT_EQ(held->getReferenceCount(), 1);
    EXPECT_EQ(manager->getReferenceCount(), 1);
    // Frees the object while the manager is still alive. This works because a finalised manager
    // does not release it a second time when it is destroyed.
    held->release();
}
