// Byte order of multi-byte values in a stream.
#pragma once

namespace Nerova {

enum class ByteOrder : int {
    Little = 0,
    Big = 1,
};

} // namespace Nerova
