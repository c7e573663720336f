// The chunk loop shared by Encoding::convert and EncodingConverter: the two
// differ only in the checks they make before it.
#pragma once

#include <Nerova/Text/Encoding.h>

namespace Nerova::TextDetail {

/// Units of the fixed UTF-16 area. A chunk of ChunkBytes bytes can give one
/// unit per byte, plus the two units of a four-byte UTF-8 character whose
/// first three bytes were held from the previous chunk.
constexpr size_t ChunkBytes = 512;
constexpr size_t ChunkUnits = ChunkBytes + 2;

/// Feeds the source through the decoder chunk by chunk and encodes each
/// chunk into the destination. The loop ends only when the whole source is
/// consumed: a destination that fills up before then makes the encoder
/// report it (no input is dropped silently).
void convertInChunks(const void* bytes, size_t byteCount, Decoder* decoder, void* dst, size_t dstSize,
    Encoder* encoder, EncodingConversionResult* result);

/// Throws ArgumentException when a size does not fit the 32-bit sizes of
/// buffers and results.
void checkConversionSize(size_t size, const char* file, int line);

} // namespace Nerova::TextDetail
