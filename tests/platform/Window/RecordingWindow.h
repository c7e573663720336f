// A window class whose procedure records every message it receives, for the
// tests of the window layer.
#pragma once

#include <NerovaSys/Window/MessageQueue.h>
#include <NerovaSys/Window/WindowClasses.h>
#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/WindowStyles.h>
#include <NerovaSys/Window/Windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace Nerova::Sys::Testing {

// Shared by the whole test program: log and mutex are static, so windows of different tests write
// to one log, and tests empty it with take before the part they measure.
class RecordingWindow {
public:
    // Access it only while holding logMutex, as take and procedure do.
    static std::vector<Message>& log()
    {
        static std::vector<Message> messages;
        return messages;
    }
    static std::mutex& logMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Swapping with an empty vector returns the log and clears it under one lock, so no message is
    // lost or returned twice between the two steps.
    static std::vector<Message> take()
    {
        std::lock_guard<std::mutex> lock(logMutex());
        std::vector<Message> copy;
        copy.swap(log());
        return copy;
    }
    /// Message ids of the log for one window, in order.
    static std::vector<std::uint32_t> idsFor(const std::vector<Message>& messages, WindowHandle window)
    {
        std::vector<std::uint32_t> ids;
        for (const Message& m : messages)
            if (m.window == window) ids.push_back(m.id);
        return ids;
    }

    static MessageResult procedure(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam)
    {
        {
            // The lock must end before the default procedure runs. That call can re-enter this
            // procedure, as when Close leads to Destroy, and locking a std::mutex twice on one
            // thread is undefined and would typically hang.
            std::lock_guard<std::mutex> lock(logMutex());
            log().push_back(Message{window, id, wParam, lParam});
        }
        return defaultWindowProc(window, id, wParam, lParam);
    }
};

/// Registers a recording class of its own name for one test and removes it
/// (with any window still open) afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Suite and test name give each test its own class, for example
        // "WindowTest.SendCallsTheProcedureAtOnce".
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Widens character by character, which is correct for the ASCII names of tests.
        m_className.assign(name.begin(), name.end());
        WindowClassDesc desc;
        desc.procedure = &RecordingWindow::procedure;
        desc.module = moduleHandle();
        desc.cursor = arrowCursor();
        desc.name = m_className;
        ASSERT_NE(registerWindowClass(desc), 0);
        // Messages logged by earlier tests are thrown away.
        RecordingWindow::take();
    }
    void TearDown() override
    {
        // Windows go first, because unregistering fails while one is open. Handles the test
        // already destroyed are skipped.
        for (WindowHandle w : m_windows)
            if (isWindow(w)) destroyWindow(w);
        Message m;
        // Empties the thread's queue, so leftover messages do not reach the next test.
        while (peekMessage(m, PeekMode::Remove)) { }
        EXPECT_TRUE(unregisterWindowClass(m_className, moduleHandle()));
    }

    WindowHandle create(std::uint32_t style = WindowStyle::OverlappedWindow, std::uint32_t exStyle = 0,
        std::u16string_view title = u"test")
    {
        WindowCreateDesc desc;
        desc.exStyle = exStyle;
        desc.className = m_className;
        desc.title = title;
        desc.style = style;
        desc.x = desc.y = desc.width = desc.height = UseDefault;
        desc.module = moduleHandle();
        WindowHandle w = createWindow(desc);
        // A failed creation still returns null to the test, but is not kept for TearDown.
        if (w != nullptr) m_windows.push_back(w);
        return w;
    }

    std::u16string m_className;
    std::vector<WindowHandle> m_windows;
};

} // namespace Nerova::Sys::Testing
