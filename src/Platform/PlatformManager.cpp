#include <Nerova/Platform/PlatformManager.h>
#include <Nerova/Platform/Win32WindowBase.h>
#include <Nerova/Platform/Win32WindowManager.h>

namespace Nerova::Platform {

namespace {
// How long the UI thread rests between two rounds of its message pump.
constexpr uint32_t UIThreadIntervalMs = 10;
} // namespace

PlatformManager::PlatformManager() = default;

PlatformManager::~PlatformManager()
{
    // What the UI thread may have raised has nowhere to go from here.
    try {
        dispose();
    } catch (...) { }
}

void PlatformManager::initialize(const PlatformManagerSettings& settings)
{
    m_windowCreationSettings.title = settings.title;
    m_windowCreationSettings.width = settings.width;
    m_windowCreationSettings.height = settings.height;
    m_windowCreationSettings.fullscreen = settings.fullscreen;
    m_windowCreationSettings.resizable = settings.resizable;
    m_windowCreationSettings.userWindowHandle = settings.userWindowHandle;
    m_useInternalUIThread = settings.useInternalUIThread;

    m_windowManager.reset(new Win32WindowManager(0));

    if (m_useInternalUIThread) {
        m_initialized.clear();
        m_endRequested.clear();
        m_uiThread.start(Delegate<void()>(this, &PlatformManager::uiThread));
        m_initialized.wait();
        if (m_windowManager->getMainWindow() == nullptr) {
            // Creation failed on the UI thread, which has ended: raise what
            // it raised here.
            m_uiThread.wait();
        }
    } else {
        m_windowManager->createMainWindow(m_windowCreationSettings);
    }
}

Window* PlatformManager::getMainWindow() const
{
    return m_windowManager ? m_windowManager->getMainWindow() : nullptr;
}

void PlatformManager::dispose()
{
    if (!m_windowManager) {
        return;
    }
    // The manager is released however this ends, but only once the UI
    // thread, which uses it, is gone.
    struct ReleaseManager {
        RefPtr<Win32WindowManager>& manager;
        ~ReleaseManager() { manager.reset(); }
    } release{m_windowManager};

    if (m_useInternalUIThread) {
        m_endRequested.set();
        if (m_uiThread.isRunning()) {
            m_uiThread.wait();
        }
    } else {
        m_windowManager->finalize();
    }
}

void PlatformManager::uiThread()
{
    // The creator waits for the initialised flag, so it is set on every way
    // out of the window's creation, failures included.
    try {
        m_windowManager->createMainWindow(m_windowCreationSettings);
    } catch (...) {
        m_initialized.set();
        throw;
    }
    m_initialized.set();

    // The window belongs to this thread, so it is released here too, even
    // when a listener's failure ends the pump.
    try {
        while (!m_endRequested.isSet()) {
            m_windowManager->doEvents();
            Threading::Thread::sleep(UIThreadIntervalMs);
        }
    } catch (...) {
        m_windowManager->finalize();
        throw;
    }
    m_windowManager->finalize();
}

} // namespace Nerova::Platform
