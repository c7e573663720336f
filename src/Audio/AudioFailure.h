// Raising a failed call of the layers below the engine (the voice engine,
// the MIDI layer, the MP3 converter), recorded at the line of the call that
// failed rather than inside the helper, so that a back trace and the host's
// last error name the place.
#pragma once

#include <Nerova/Base/Exception.h>

#include <cstdint>
#include <source_location>

namespace Nerova {

/// Throws `error` recorded at `where`.
template <typename E>
[[noreturn]] void RaiseAudioFailure(E error, const std::source_location& where)
{
    error.setSourceLocation(where.file_name(), static_cast<int>(where.line()));
    throw error;
}

/// Raises a failed status (negative) as a COMException carrying it; `text`,
/// when given, is the message (the layer's sentence for the status). The
/// out-of-memory status is raised as OutOfMemoryException.
void CheckAudioResult(std::int32_t result, const char* text = nullptr,
    std::source_location where = std::source_location::current());

} // namespace Nerova
