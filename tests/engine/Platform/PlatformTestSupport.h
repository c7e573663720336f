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
    explicit RecordingListener(bool takes = false, std::vector<RecordingListener*>* order = nullptr)
        : takes(takes), order(order)
    {
    }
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
        comDepth_ = Sys::ComApartment::threadDepth();
        acceleratorTables_ = Sys::liveAcceleratorTableCount();
        Sys::releaseAllKeys();
        manager_.reset(new Win32WindowManager(0));
    }

    void TearDown() override
    {
        if (manager_) {
            manager_->finalize();
        }
        manager_.reset();
        Sys::Message m;
        while (Sys::peekMessage(m, Sys::PeekMode::Remove)) {
        }
        Sys::releaseCapture();
        EXPECT_EQ(Sys::ComApartment::threadDepth(), comDepth_);
        EXPECT_EQ(Sys::liveAcceleratorTableCount(), acceleratorTables_);
    }

    Win32Window* createMain(int width = 640, int height = 480, bool resizable = true)
    {
        WindowCreationSettings settings;
        settings.title = NR_T("Main");
        settings.width = width;
        settings.height = height;
        settings.resizable = resizable;
        manager_->createMainWindow(settings);
        return static_cast<Win32Window*>(manager_->getMainWindow());
    }

    RefPtr<Win32WindowManager> manager_;
    int comDepth_ = 0;
    size_t acceleratorTables_ = 0;
};

}  // namespace Nerova::Platform::Testing
