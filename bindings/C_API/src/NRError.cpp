// The last error: the code and the message of the last engine exception an
// export caught. A successful call never resets them.
#include "NRManager.h"

using namespace Nerova;

NR_API NRResult NRError_GetLastErrorCode(void)
{
    const ExportLock lock;
    return NRManager::getLastResult();
}

NR_API void NRError_GetLastErrorMessage(const NRChar** message)
{
    const ExportLock lock;
    if (!message) {
        return;
    }
    *message = NRManager::getLastErrorMessage();
}
