/*
 * Plays MIDI through one shared DirectMusicManager, which initialize creates and the destructor
 * destroys. Players look that manager up themselves; one played before it is ready waits until
 * update starts it.
 */
#include <Nerova/Audio/DirectMusic/DirectMusicAudioDevice.h>

#include <Nerova/Audio/DirectMusic/DirectMusicAudioPlayer.h>
#include <Nerova/Audio/DirectMusic/DirectMusicManager.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>

namespace Nerova {

DirectMusicAudioDevice::DirectMusicAudioDevice() = default;

DirectMusicAudioDevice::~DirectMusicAudioDevice() { DirectMusicManager::destroyInstance(); }

void DirectMusicAudioDevice::initialize(int mode, void* window, float reverbLevel, Sys::VoiceEngine* engine)
{
    // Mode 0 creates no manager; without one, update does nothing and asking for a MIDI player
    // throws.
    if (mode == 0) {
        return;
    }
    DirectMusicInitSettings settings;
    settings.window = window;
    settings.mode = mode;
    settings.reverbLevel = reverbLevel;
    settings.voiceEngine = engine;
    DirectMusicManager::create(settings);
}

AudioPlayer* DirectMusicAudioDevice::createAudioPlayer(
    AudioStream* stream, bool enable3D, SoundPlayingMode type)
{
    // Tested before the manager, so other sound types get null, not an exception, when there is
    // none.
    if (type != SoundPlayingMode::Midi) {
        return nullptr;
    }
    if (DirectMusicManager::getInstance() == nullptr) {
        NR_THROW(InvalidOperationException);
    }
    RefPtr<DirectMusicAudioPlayer> player(new (MemoryFlag::Engine) DirectMusicAudioPlayer(this));
    player->initialize(stream, enable3D);
    DirectMusicAudioPlayer* created = player.get();
    // This reference is the caller's to release: the RefPtr drops its own on return, or when
    // initialize throws.
    created->addRef();
    return created;
}

void DirectMusicAudioDevice::update()
{
    if (DirectMusicManager* manager = DirectMusicManager::getInstance()) {
        manager->releaseRungOutPerformances();
        manager->startWaitingPlayers();
    }
}

} // namespace Nerova
