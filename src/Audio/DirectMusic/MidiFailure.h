// Raising a failed call of the MIDI layer: a COMException carrying the
// layer's status, with the layer's sentence for it as the message so that
// the host's last error says what went wrong (a missing SoundFont, a
// damaged file).
#pragma once

#include <cstdint>

namespace Nerova {

/// Throws the COMException for `result`, recorded at `file` and `line`.
[[noreturn]] void RaiseMidiFailure(std::int32_t result, const char* file, int line);

}  // namespace Nerova
