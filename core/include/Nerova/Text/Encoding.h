// The framework of the text encodings. Every conversion passes through
// UTF-16: a decoder turns an encoding's bytes into UTF-16 units and an
// encoder turns them into another encoding's bytes.
//
// Encodings are reference counted and read-only once made, so one object can
// be shared by every thread; each conversion makes its own coders.
#pragma once

#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Base/Common.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/String.h>
#include <Nerova/Text/Decoder.h>
#include <Nerova/Text/Encoder.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

struct EncodingConversionOptions {
    /// Append a terminator as wide as the target's narrowest character.
    bool NullTerminated = false;
};

struct EncodingConversionResult {
    /// Bytes written to the target, a terminator included.
    int32_t BytesUsed = 0;
    /// Characters written by the encoder.
    int32_t CharsUsed = 0;
    /// A coder substituted at least one character.
    bool UsedDefaultChar = false;
};

class Encoding : public RefObject {
public:
    /// The largest byte count a conversion handles: sizes and results are
    /// 32-bit, so anything larger is refused rather than truncated.
    static constexpr size_t MaxConversionBytes = 0x7FFFFFFF;

    Encoding() noexcept = default;

    /// The encoding's name, for example "UTF-8" or "cp932".
    virtual String getName() const = 0;
    /// Fewest and most bytes one character takes.
    virtual int getMinByteCount() const = 0;
    virtual int getMaxByteCount() const = 0;
    virtual void setFallbackChar(int32_t ch) { m_fallbackChar = ch; }
    virtual int32_t getFallbackChar() const { return m_fallbackChar; }
    /// A new coder with a count of 1, owned by the caller.
    virtual Decoder* createDecoder() const = 0;
    virtual Encoder* createEncoder() const = 0;
    /// The byte order mark as a zero-terminated byte string, or null.
    virtual const char* getPreamble() const = 0;
    /// Characters in a byte run.
    virtual size_t getCharacterCount(const void* bytes, size_t byteCount) const = 0;
    /// Code units that follow the lead unit of the character at the start.
    virtual int getLeadExtraLength(const void* bytes, size_t byteCount) const = 0;

    // Process-wide encodings: made on first use, never destroyed (objects
    // that outlive main may still use them) and returned without a new
    // reference; callers never release them.

    /// The code-page encoding of the process's ANSI code page. When a test
    /// changes that code page, the next call gives an object for the new
    /// one; objects handed out before stay valid.
    static Encoding* getSystemMultiByteEncoding();
    /// The encoding of the build's text: UTF-16 in the wide flavour, the
    /// system multibyte encoding in the narrow one.
    static Encoding* getTCharEncoding();
    /// The encoding of wide-character text (UTF-16 little endian).
    static Encoding* getWideCharEncoding();
    /// A second, distinct UTF-16 little endian object: converting from it
    /// validates where the wide-character object is taken as it is.
    static Encoding* getUTF16Encoding();
    static Encoding* getUTF32Encoding();
    /// UTF-8 without a byte order mark.
    static Encoding* getUTF8Encoding();

    /// Worst-case target size: (byteCount / source minimum + 1) x target
    /// maximum.
    static size_t getConversionRequiredByteCount(
        const Encoding* source, const Encoding* target, size_t byteCount);

    /// Whole conversion into a new buffer with coders made for it. An
    /// incomplete character at the end of the source is an error, since
    /// those coders end with the call.
    static ByteBuffer convert(const void* bytes, size_t byteCount, const Encoding* source,
        const Encoding* target, const EncodingConversionOptions& options, EncodingConversionResult* result);
    /// Whole conversion with the caller's coders, whose state carries on.
    static ByteBuffer convert(const void* bytes, size_t byteCount, Decoder* decoder, Encoder* encoder,
        const EncodingConversionOptions& options, EncodingConversionResult* result);
    /// Chunked conversion into the caller's buffer with coders made for it.
    static void convert(const void* bytes, size_t byteCount, const Encoding* source, void* dst,
        size_t dstSize, const Encoding* target, EncodingConversionResult* result);
    /// Chunked conversion with the caller's coders, both of which must be
    /// able to hold an incomplete character. Converts through a fixed area,
    /// allocating nothing. Nothing is written after the converted bytes.
    static void convert(const void* bytes, size_t byteCount, Decoder* decoder, void* dst, size_t dstSize,
        Encoder* encoder, EncodingConversionResult* result);

protected:
    int32_t m_fallbackChar = 63;
};

} // namespace Nerova
