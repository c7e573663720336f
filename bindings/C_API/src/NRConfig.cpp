// The configuration setters: each writes one field of the settings record
// that the next application is created from.
#include "NRManager.h"

using namespace Nerova;

NR_API void NRConfig_SetApplicationLogEnabled(NRBool enabled)
{
    const ExportLock lock;
    NRManager::getSettings().ApplicationLogEnabled = enabled != 0;
}

NR_API void NRConfig_SetConsoleEnabled(NRBool enabled)
{
    const ExportLock lock;
    NRManager::getSettings().ConsoleEnabled = enabled != 0;
}

NR_API void NRConfig_RegisterArchive(const NRChar* path, const NRChar* password)
{
    const ExportLock lock;
    // No result to report through: when memory runs out the archive is
    // simply not registered, and the list stays as it was.
    guardedVoid([&] {
        ArchiveSetting setting{path ? String(path) : String(), password ? String(password) : String()};
        NRManager::getSettings().ArchiveList.add(setting);
    });
}

NR_API void NRConfig_SetFileAccessPriority(int priority)
{
    const ExportLock lock;
    NRManager::getSettings().FileAccessPriority = priority;
}

NR_API void NRConfig_SetUserWindowHandle(void* window)
{
    const ExportLock lock;
    NRManager::getSettings().UserWindowHandle = window;
}

NR_API void NRConfig_SetSoundCacheSize(int count, int memorySize)
{
    const ExportLock lock;
    NRManager::getSettings().SoundCacheCapacity = count;
    NRManager::getSettings().SoundCacheMemorySize = memorySize;
}

NR_API void NRConfig_SetDirectMusicMode(int mode)
{
    const ExportLock lock;
    NRManager::getSettings().DirectMusicMode = mode;
}

NR_API void NRConfig_SetDirectMusicReverbLevel(float level)
{
    const ExportLock lock;
    NRManager::getSettings().DirectMusicReverbLevel = level;
}
