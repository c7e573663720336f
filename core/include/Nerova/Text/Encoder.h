// An encoder turns UTF-16 units into the bytes of one encoding. Encoders
// carry state between calls (a held high surrogate, a substitution count),
// so one encoder serves one thread at a time.
#pragma once

#include <Nerova/Base/Common.h>
#include <Nerova/Base/RefObject.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

class Encoder : public RefObject {
public:
    Encoder() noexcept = default;

    virtual int getMinByteCount() const = 0;
    virtual int getMaxByteCount() const = 0;
    /// The character substituted for an unencodable one, 0 for none.
    virtual void setFallbackChar(int32_t ch) { m_fallbackChar = ch; }
    virtual int32_t getFallbackChar() const { return m_fallbackChar; }
    /// True when the encoder holds an incomplete character between calls.
    virtual bool canRemain() const = 0;
    /// Converts `count` units into at most `size` bytes at `dst`. Both
    /// outputs are set: bytes and characters written.
    virtual void convertFromUTF16(const WideChar* units, size_t count, void* dst, size_t size,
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
