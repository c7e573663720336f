// UTF-32 little endian: four bytes per character.
#pragma once

#include <Nerova/Text/Encoding.h>
#include <Nerova/Text/UnicodeUtils.h>

namespace Nerova {

// Bytes and UTF-16 units meet in two nested coders. Each keeps the unfinished part of a character
// between calls, so text may be cut at any point, and a coder belongs to one stream of text at a
// time.
class UTF32Encoding : public Encoding {
public:
    /// Only little endian exists: `bigEndian` raises NotImplementedException.
    /// `byteOrderMark` has no effect.
    UTF32Encoding(bool bigEndian, bool byteOrderMark);

    String getName() const override;
    int getMinByteCount() const override { return 4; }
    int getMaxByteCount() const override { return 4; }
    Decoder* createDecoder() const override;
    Encoder* createEncoder() const override;
    /// Raises NotImplementedException.
    const char* getPreamble() const override;
    /// byteCount / 4, unchecked.
    size_t getCharacterCount(const void* bytes, size_t byteCount) const override;
    int getLeadExtraLength(const void* bytes, size_t byteCount) const override;

    class UTF32Decoder : public Decoder {
    public:
        int getMinByteCount() const override { return 4; }
        int getMaxByteCount() const override { return 4; }
        bool canRemain() const override { return true; }
        void convertToUTF16(const void* bytes, size_t byteCount, WideChar* dst, size_t capacity,
            size_t* bytesWritten, size_t* charsWritten) override;
        int getUsedDefaultCharCount() const override { return m_substitutions; }
        // False while bytes of a cut unit are held, so after the last input it tells whether the
        // text ended on a four-byte boundary.
        bool completed() const override { return m_heldCount == 0; }
        void reset() override;

    private:
        int32_t m_substitutions = 0;
        // Room for one whole unit; m_heldCount tells how many of its bytes count.
        uint8_t m_held[4] = {};
        int32_t m_heldCount = 0;
    };

    class UTF32Encoder : public Encoder {
    public:
        int getMinByteCount() const override { return 4; }
        int getMaxByteCount() const override { return 4; }
        bool canRemain() const override { return true; }
        void convertFromUTF16(const WideChar* units, size_t count, void* dst, size_t size,
            size_t* bytesWritten, size_t* charsWritten) override;
        int getUsedDefaultCharCount() const override { return m_substitutions; }
        // Zero can mean "nothing held" because high surrogates lie in D800 to DBFF.
        bool completed() const override { return m_heldHigh == 0; }
        void reset() override;

    private:
        int32_t m_substitutions = 0;
        // A pair may be split between calls: D83D at the end of one and DE00 at the start of the
        // next make the single unit 1F600.
        uint16_t m_heldHigh = 0;
    };

private:
    bool m_bigEndian;
    bool m_byteOrderMark;
};

} // namespace Nerova
