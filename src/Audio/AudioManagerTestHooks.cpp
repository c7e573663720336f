#include <Nerova/Audio/AudioManagerTestHooks.h>

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Base/Memory.h>

namespace Nerova {

AudioManagerImpl* AudioManagerTestHooks::createWithoutPollingThread(const AudioManagerSettings& settings)
{
    return new (MemoryFlag::Engine) AudioManagerImpl(settings, false);
}

void AudioManagerTestHooks::runPollingPass(AudioManagerImpl* manager, float elapsedSeconds)
{
    manager->runPollingPass(elapsedSeconds);
}

int AudioManagerTestHooks::getManagedSoundCount(AudioManagerImpl* manager)
{
    Threading::MutexScopedLock lock(manager->m_listMutex);
    return manager->m_managedSounds.getCount() + manager->m_newSounds.getCount();
}

}  // namespace Nerova
