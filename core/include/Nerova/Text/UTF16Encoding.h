// UTF-16 little endian: two or four bytes per character.
#pragma once

#include <Nerova/Text/Encoding.h>
#include <Nerova/Text/UnicodeUtils.h>

namespace Nerova {

class UTF16Encoding : public Encoding {
public:
    /// Only little endian exists: `bigEndian` raises NotImplementedException.
    /// `byteOrderMark` has no effect.
    UTF16Encoding(bool bigEndian, bool byteOrderMark);

    String getName() const override;
    int getMinByteCount() const override { return 2; }
    int getMaxByteCount() const override { return 4; }
    Decoder* createDecoder() const override;
    Encoder* createEncoder() const override;
    /// Raises NotImplementedException.
    const char* getPreamble() const override;
    size_t getCharacterCount(const void* bytes, size_t byteCount) const override;
    int getLeadExtraLength(const void* bytes, size_t byteCount) const override;

    class UTF16Decoder : public Decoder {
    public:
        int getMinByteCount() const override { return 2; }
        int getMaxByteCount() const override { return 4; }
        bool canRemain() const override { return true; }
        /// A lone low surrogate passes as a character; a high surrogate
        /// followed by anything but a low one is an error.
        void convertToUTF16(const void* bytes, size_t byteCount, WideChar* dst, size_t capacity,
            size_t* bytesWritten, size_t* charsWritten) override;
        int getUsedDefaultCharCount() const override { return m_substitutions; }
        /// Neither a high surrogate nor an odd byte is held.
        bool completed() const override { return m_heldHigh == 0 && !m_hasOddByte; }
        void reset() override;

    private:
        int32_t m_substitutions = 0;
        uint8_t m_oddByte = 0;
        bool m_hasOddByte = false;
        uint16_t m_heldHigh = 0;
    };

    class UTF16Encoder : public Encoder {
    public:
        int getMinByteCount() const override { return 2; }
        int getMaxByteCount() const override { return 4; }
        bool canRemain() const override { return true; }
        /// Copies the units, then checks them: a lone surrogate raises
        /// EncodingException after the copy.
        void convertFromUTF16(const WideChar* units, size_t count, void* dst, size_t size,
            size_t* bytesWritten, size_t* charsWritten) override;
        int getUsedDefaultCharCount() const override { return 0; }
        bool completed() const override { return true; }
        void reset() override { }
    };

private:
    bool m_bigEndian;
    bool m_byteOrderMark;
};

} // namespace Nerova
