// The root of the engine: a private copy of the configuration, the managers
// it starts (file manager with the archives, platform manager around the
// host's window, audio manager) and their teardown in a fixed order.
#pragma once

#include <Nerova/ApplicationSettings.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Game/FpsController.h>
#include <Nerova/Platform/IEventListener.h>

namespace Nerova {

class AudioManagerImpl;
class FileManager;
class GUIManager;
namespace Platform {
class PlatformManager;
}

class ApplicationImpl : public RefObject, public Platform::IEventListener {
public:
    /// A new application with one reference for the caller. The first one
    /// made while none is current becomes the current application.
    static ApplicationImpl* create(const ApplicationSettings& settings);

    /// The current application, or null.
    static ApplicationImpl* getCurrent();

    /// Starts the log and console, the file manager with the archives, the
    /// platform manager (only with a host window) and the audio manager.
    /// Each step runs once: after a failure a later call runs only the steps
    /// that did not finish. Nothing happens once the audio manager exists.
    void initializeAudioManager();
    void initializeFileManager();
    void initializePlatformManager();

    /// Window input for the GUI manager; false when there is none.
    bool onEvent(const Platform::PlatformEventArgs& e) override;

    const ApplicationSettings& getSettings() const { return m_settings; }
    FileManager* getFileManager() const { return m_fileManager; }
    Platform::PlatformManager* getPlatformManager() const { return m_platformManager.get(); }
    AudioManagerImpl* getAudioManager() const { return m_audioManager; }
    const FpsController& getFpsController() const { return m_fpsController; }

protected:
    explicit ApplicationImpl(const ApplicationSettings& settings);
    ~ApplicationImpl() override;

private:
    void initializeLogAndConsole();

    ApplicationSettings m_settings;
    FpsController m_fpsController;
    FileManager* m_fileManager = nullptr;
    RefPtr<Platform::PlatformManager> m_platformManager;
    AudioManagerImpl* m_audioManager = nullptr;
    // Slots of the physics, graphics, documents and GUI managers, which only
    // a graphics start-up would fill; the audio-only start-up leaves them
    // empty, and teardown still releases them in their order.
    RefPtr<RefObject> m_physicsManager;
    RefPtr<RefObject> m_graphicsManager;
    RefPtr<RefObject> m_documentsManager;
    RefPtr<GUIManager> m_guiManager;
    bool m_logAndConsoleStarted = false;

    friend class ApplicationTestHooks;
};

} // namespace Nerova
