// Small pieces the decoders share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova {

class Stream;

namespace DecoderSupport {

/// Reads until `size` bytes are in or the stream has no more (a stream may
/// return fewer bytes than asked before its end); returns the bytes read.
std::size_t readFully(Stream& stream, void* buffer, std::size_t size);

/// The answer of a decoder whose data defines no loop: (0, 0).
void noLoopRange(std::uint32_t* begin, std::uint32_t* length);

}  // namespace DecoderSupport
}  // namespace Nerova
