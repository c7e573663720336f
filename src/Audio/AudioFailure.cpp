#include "AudioFailure.h"

#include <NerovaSys/Audio/AudioResult.h>

namespace Nerova {

void CheckAudioResult(std::int32_t result, const char* text, std::source_location where)
{
    if (result >= 0) {
        return;
    }
    if (result == Sys::AudioStatus::OutOfMemory) {
        // A layer short of memory is the engine short of memory: the host
        // gets the out-of-memory error it gets from everywhere else.
        RaiseAudioFailure(OutOfMemoryException(), where);
    }
    COMException failure(result);
    if (text != nullptr) {
        // The layers' texts are ASCII: widening them unit by unit is exact.
        TChar message[Exception::MessageCapacity];
        std::size_t n = 0;
        for (; text[n] != '\0' && n + 1 < Exception::MessageCapacity; ++n) {
            message[n] = static_cast<TChar>(text[n]);
        }
        message[n] = 0;
        failure.appendMessage(message);
    }
    RaiseAudioFailure(failure, where);
}

} // namespace Nerova
