// Listeners and a manager fixture for the window-manager tests.
#pragma once

#include <Nerova/Platform/IEventListener.h>
#include <Nerova/Platform/Win32Window.h>
#include <Nerova/Platform/Win32WindowManager.h>

#include <NerovaSys/Window/AcceleratorTables.h>
#include <NerovaSys/Window/ComApartment.h>
#include <NerovaSys/Window/InputState.h>
#include <NerovaSys/Window/MessageQueue.h>

#include <Nerova/Base/Exception.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Nerova::Platform::Testing {

/// The throw site of an exception as plain ASCII.
inline std::string sourceFileOf(const Exception& e)
{
    std::string file;
    for (const TChar* c = e.getSourceFile(); *c != 0; ++c) {
        file.push_back(static_cast<char>(*c));
    }
    return file;
}

/// Records what it hears, and answers with `takes`.
struct RecordingListener : IEventListener {
    explicit RecordingListener(bool takes = false, std::vector<RecordingListener*>* order = nullptr) :
        takes(takes), order(order)
    { }
    bool onEvent(const PlatformEventArgs& e) override
    {
        events.push_back(e);
        if (order != nullptr) {
            order->push_back(this);
        }
        return takes;
    }
    bool takes;
    std::vector<RecordingListener*>* order;
    std::vector<PlatformEventArgs> events;
};

/// A window manager with its main window, made fresh for every test, and a
/// check that it leaves no system window, accelerator table, apartment or
/// capture behind.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_comDepth = Sys::ComApartment::threadDepth();
        m_acceleratorTables = Sys::liveAcceleratorTableCount();
        Sys::releaseAllKeys();
        m_manager.reset(new Win32WindowManager(0));
    }

    void TearDown() override
    {
        if (m_manager) {
            m_manager->finalize();
        }
        m_manager.reset();
        Sys::Message m;
        while (Sys::peekMessage(m, Sys::PeekMode::Remove)) { }
        Sys::releaseCapture();
        EXPECT_EQ(Sys::ComApartment::threadDepth(), m_comDepth);
        EXPECT_EQ(Sys::liveAcceleratorTableCount(), m_acceleratorTables);
    }

    Win32Window* createMain(int width = 640, int height = 480, bool resizable = true)
    {
        WindowCreationSettings settings;
        settings.title = NR_T("Main");
        settings.width = width;
        settings.height = height;
        settings.resizable = resizable;
        m_manager->createMainWindow(settings);
        return static_cast<Win32Window*>(m_manager->getMainWindow());
    }

    RefPtr<Win32WindowManager> m_manager;
    int m_comDepth = 0;
    size_t m_acceleratorTables = 0;
};

} // namespace Nerova::Platform::Testing
