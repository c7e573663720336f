// A decoder turns the bytes of one encoding into UTF-16 units. Decoders
// carry state between calls (an incomplete character, a substitution
// count), so one decoder serves one thread at a time.
#pragma once

#include <Nerova/Base/Common.h>
#include <Nerova/Base/RefObject.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

class Decoder : public RefObject {
public:
    Decoder() noexcept = default;

    virtual int getMinByteCount() const = 0;
    virtual int getMaxByteCount() const = 0;
    /// True when the decoder holds an incomplete character between calls,
    /// so that its input may be cut anywhere.
    virtual bool canRemain() const = 0;
    /// The character substituted for an illegal one, 0 for none.
    virtual void setFallbackChar(int32_t ch) { m_fallbackChar = ch; }
    virtual int32_t getFallbackChar() const { return m_fallbackChar; }
    /// Converts `byteCount` bytes into at most `capacity` units at `dst`.
    /// Both outputs are set: the bytes placed in the destination (twice the
    /// units) and the characters (a surrogate pair counts once).
    virtual void convertToUTF16(const void* bytes, size_t byteCount, WideChar* dst, size_t capacity,
        size_t* bytesWritten, size_t* charsWritten) = 0;
    /// Substitutions since creation or the last reset.
    virtual int getUsedDefaultCharCount() const = 0;
    /// True when no incomplete input is held.
    virtual bool completed() const = 0;
    /// Drops held input and the substitution count.
    virtual void reset() = 0;

protected:
    int32_t m_fallbackChar = 0;
};

} // namespace Nerova
