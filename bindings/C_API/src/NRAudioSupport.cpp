#include "NRAudioSupport.h"

#include <Nerova/ApplicationImpl.h>
#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/MemoryStream.h>

namespace Nerova {

AudioManagerImpl* requireAudioManager()
{
    ApplicationImpl* application = NRManager::getApplication();
    AudioManagerImpl* manager = application ? application->getAudioManager() : nullptr;
    if (!manager || !NRManager::getConverter()) {
        NR_THROW(InvalidOperationException);
    }
    return manager;
}

GameAudio* requireGameAudio()
{
    GameAudio* gameAudio = requireAudioManager()->getGameAudio();
    if (!gameAudio) {
        NR_THROW(InvalidOperationException);
    }
    return gameAudio;
}

Sound* createSoundFromMemory(const void* data, int size, bool copy)
{
    requireAudioManager();
    RefPtr<MemoryStream> stream(new (MemoryFlag::Engine) MemoryStream(data, static_cast<size_t>(size), copy));
    // Not asynchronous: the data is recognised and the player made before
    // this returns, so a block of no known format fails here.
    return Sound::createFromStream(stream.get(), false);
}

} // namespace Nerova
