// Start-up and shutdown of the engine behind the C interface.
#include "NRManager.h"

#include <Nerova/ApplicationImpl.h>

using namespace Nerova;

NR_API NRResult NRApplication_InitializeAudio(void)
{
    const ExportLock lock;
    return guarded([] {
        NRManager::createApplication();
        NRManager::getApplication()->initializeAudioManager();
        NRManager::initialize();
        return NR_OK;
    });
}

NR_API void NRApplication_Terminate(void)
{
    const ExportLock lock;
    guardedVoid([] { NRManager::terminate(); });
}
