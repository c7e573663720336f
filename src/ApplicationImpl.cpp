#include <Nerova/ApplicationImpl.h>

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Game/Profiler.h>
#include <Nerova/GUI/GUIManager.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/LoadTimeRegistry.h>
#include <Nerova/Log/Console.h>
#include <Nerova/Log/Logger.h>
#include <Nerova/Platform/PlatformManager.h>
#include <Nerova/Platform/PlatformSupport.h>
#include <Nerova/Platform/Window.h>

namespace Nerova {

namespace {

// The application the engine's managers belong to; set by the first one
// constructed while it is empty.
ApplicationImpl* currentApplication = nullptr;

constexpr int BaseFrameRate = 60;

// A teardown step: what it raises ends that step only, so that the steps
// after it still run and nothing leaves the destructor.
template <typename Step>
void tearDown(Step step) noexcept
{
    try {
        step();
    } catch (...) { }
}

} // namespace

ApplicationImpl* ApplicationImpl::create(const ApplicationSettings& settings)
{
    // Memory may have run out while the library loaded: its object model is
    // whole before anything uses it.
    if (!LoadTimeRegistry::ensureLoaded()) {
        NR_THROW(OutOfMemoryException);
    }
    return new (MemoryFlag::Engine) ApplicationImpl(settings);
}

ApplicationImpl* ApplicationImpl::getCurrent() { return currentApplication; }

ApplicationImpl::ApplicationImpl(const ApplicationSettings& settings) : m_settings(settings)
{
    m_fpsController.setFrameRate(BaseFrameRate);
    m_fpsController.setEnabled(true);
    Profiler& profiler = Profiler::getInstance();
    profiler.setBaseFrameRate(Profiler::MainGroup, static_cast<float>(BaseFrameRate));
    profiler.setBaseFrameRate(Profiler::RenderingGroup, static_cast<float>(BaseFrameRate));
    if (!currentApplication) {
        currentApplication = this;
    }
}

ApplicationImpl::~ApplicationImpl()
{
    // The window first: nothing may deliver events to a half-torn-down
    // application.
    if (m_platformManager) {
        tearDown([&] { m_platformManager->dispose(); });
    }
    if (m_guiManager) {
        tearDown([&] { m_guiManager->finalize(); });
        m_guiManager.reset();
    }
    if (m_audioManager) {
        // Ends the polling thread before any sound or device goes away.
        tearDown([&] { m_audioManager->finalize(); });
        m_audioManager->release();
        m_audioManager = nullptr;
    }
    if (m_fileManager) {
        // The I/O thread finishes its queued tasks and stops.
        m_fileManager->release();
        m_fileManager = nullptr;
    }
    if (currentApplication == this) {
        currentApplication = nullptr;
    }
    tearDown([] { Console::close(); });
    m_documentsManager.reset();
    m_graphicsManager.reset();
    m_physicsManager.reset();
    m_platformManager.reset();
}

void ApplicationImpl::initializeLogAndConsole()
{
    if (m_logAndConsoleStarted) {
        return;
    }
    if (m_settings.ApplicationLogEnabled) {
        Logger::initialize(NR_T("nrlog.txt"));
    }
    if (m_settings.ConsoleEnabled) {
        Console::open();
    }
    m_logAndConsoleStarted = true;
}

void ApplicationImpl::initializeAudioManager()
{
    if (m_audioManager) {
        return;
    }
    initializeLogAndConsole();
    initializeFileManager();
    if (m_settings.UserWindowHandle) {
        initializePlatformManager();
    }

    AudioManagerSettings audioSettings;
    audioSettings.fileManager = m_fileManager;
    audioSettings.cacheCount = m_settings.SoundCacheCapacity;
    audioSettings.cacheMemorySize = m_settings.SoundCacheMemorySize;
    audioSettings.directMusicMode = m_settings.DirectMusicMode;
    audioSettings.window = nullptr;
    if (m_platformManager) {
        audioSettings.window = Platform::PlatformSupport::getWindowHandle(m_platformManager->getMainWindow());
    }
    audioSettings.reverbLevel = m_settings.DirectMusicReverbLevel;
    m_audioManager = AudioManagerImpl::create(audioSettings);
}

void ApplicationImpl::initializeFileManager()
{
    if (m_fileManager) {
        return;
    }
    auto* fileManager =
        new (MemoryFlag::Engine) FileManager(static_cast<FileAccessPriority>(m_settings.FileAccessPriority));
    try {
        for (int i = 0; i < m_settings.ArchiveList.getCount(); ++i) {
            const ArchiveSetting& archive = m_settings.ArchiveList[i];
            fileManager->registerArchive(archive.path, archive.password);
        }
    } catch (...) {
        // The manager is kept only with its whole archive list: a retry then
        // registers every archive again instead of starting without the ones
        // after the archive that failed.
        fileManager->release();
        throw;
    }
    m_fileManager = fileManager;
}

void ApplicationImpl::initializePlatformManager()
{
    if (m_platformManager) {
        return;
    }
    initializeLogAndConsole();

    Platform::PlatformManagerSettings settings;
    settings.reserved = 0;
    settings.title = String();
    settings.width = 640;
    settings.height = 480;
    settings.fullscreen = false;
    settings.resizable = true;
    settings.userWindowHandle = m_settings.UserWindowHandle;
    settings.useInternalUIThread = false;

    // The slot is filled only once the manager wraps the host's window and
    // this application listens to it, so a retry after a failure starts
    // afresh instead of reaching a manager without a window.
    RefPtr<Platform::PlatformManager> manager(new (MemoryFlag::Engine) Platform::PlatformManager());
    try {
        manager->initialize(settings);
        manager->getMainWindow()->addEventListener(this, 0);
    } catch (...) {
        manager->dispose();
        throw;
    }
    m_platformManager = manager;
}

bool ApplicationImpl::onEvent(const Platform::PlatformEventArgs& e)
{
    // Window input goes to the GUI manager; the audio-only start-up never
    // creates one, so there no event is handled here.
    GUIManager* gui = m_guiManager.get();
    if (!gui) {
        return false;
    }
    using Platform::WindowEventType;
    const float x = static_cast<float>(e.mouse.x);
    const float y = static_cast<float>(e.mouse.y);
    switch (e.type) {
    case WindowEventType::MouseDown:
        return gui->injectMouseButtonDown(e.mouse.button, x, y);
    case WindowEventType::MouseUp:
        return gui->injectMouseButtonUp(e.mouse.button, x, y);
    case WindowEventType::MouseMove:
        return gui->injectMouseMove(x, y);
    case WindowEventType::MouseWheel:
        return gui->injectMouseWheel(e.mouse.wheelDelta, x, y);
    case WindowEventType::KeyDown:
        return gui->injectKeyDown(e.key.keyCode, e.key.isAlt, e.key.isShift, e.key.isControl);
    case WindowEventType::Char:
        // The character byte is unsigned: a byte above 127 is that code,
        // not a negative number spread over the high bits.
        return gui->injectChar(static_cast<char16_t>(static_cast<unsigned char>(e.key.charCode)));
    default:
        return false;
    }
}

} // namespace Nerova
