#include "MidiFailure.h"

#include <Nerova/Base/Exception.h>

#include <NerovaSys/Midi/MidiResult.h>

namespace Nerova {

void RaiseMidiFailure(std::int32_t result, const char* file, int line)
{
    COMException failure(result);
    // The layer's texts are ASCII: widening them unit by unit is exact.
    TChar text[Exception::MessageCapacity];
    const char* source = Sys::midiResultText(result);
    std::size_t n = 0;
    for (; source[n] != '\0' && n + 1 < Exception::MessageCapacity; ++n) {
        text[n] = static_cast<TChar>(source[n]);
    }
    text[n] = 0;
    failure.appendMessage(text);
    failure.setSourceLocation(file, line);
    throw failure;
}

}  // namespace Nerova
