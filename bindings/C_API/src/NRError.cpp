// The last error: the code and the message of the last engine exception an
// export caught on the calling thread. A successful call never resets them.
// Each thread's are its own (with a lock of their own), so these two take no
// export lock and never wait for another thread's call.
#include "NRManager.h"

using namespace Nerova;

NR_API NRResult NRError_GetLastErrorCode(void) { return NRManager::getLastResult(); }

NR_API void NRError_GetLastErrorMessage(const NRChar** message)
{
    if (!message) {
        return;
    }
    *message = NRManager::getLastErrorMessage();
}
