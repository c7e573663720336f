// UTF-8: one to four bytes per character (the lead-byte table admits up to
// six, which the decoder collects and then refuses).
#pragma once

#include <Nerova/Text/Encoding.h>
#include <Nerova/Text/UnicodeUtils.h>

namespace Nerova {

class UTF8Encoding : public Encoding {
public:
    /// `byteOrderMark`: decoders made by this encoding skip a mark at the
    /// start of the text.
    explicit UTF8Encoding(bool byteOrderMark);

    String getName() const override;
    int getMinByteCount() const override { return 1; }
    int getMaxByteCount() const override { return 6; }
    Decoder* createDecoder() const override;
    Encoder* createEncoder() const override;
    /// EF BB BF.
    const char* getPreamble() const override;
    size_t getCharacterCount(const void* bytes, size_t byteCount) const override;
    int getLeadExtraLength(const void* bytes, size_t byteCount) const override;

    class UTF8Decoder : public Decoder {
    public:
        explicit UTF8Decoder(bool byteOrderMark) noexcept : m_byteOrderMark(byteOrderMark) { }
        int getMinByteCount() const override { return 1; }
        int getMaxByteCount() const override { return 6; }
        bool canRemain() const override { return true; }
        void convertToUTF16(const void* bytes, size_t byteCount, WideChar* dst, size_t capacity,
            size_t* bytesWritten, size_t* charsWritten) override;
        int getUsedDefaultCharCount() const override { return m_substitutions; }
        bool completed() const override { return m_heldCount == 0 && m_markState == 0; }
        void reset() override;

    private:
        // Adds one byte of text; returns the units written at `out`.
        size_t decodeByte(UTF8 byte, WideChar* out, WideChar* end);

        int32_t m_substitutions = 0;
        bool m_byteOrderMark;
        // 0 expecting a mark, 1 after EF, 2 after EF BB.
        int32_t m_markState = 0;
        // The mark is looked for at the start of the text only.
        bool m_pastStart = false;
        UTF8 m_held[5] = {};
        int32_t m_heldCount = 0;
        int32_t m_expected = 0;
    };

    class UTF8Encoder : public Encoder {
    public:
        explicit UTF8Encoder(bool byteOrderMark) noexcept : m_byteOrderMark(byteOrderMark) { }
        int getMinByteCount() const override { return 1; }
        int getMaxByteCount() const override { return 6; }
        bool canRemain() const override { return true; }
        void convertFromUTF16(const WideChar* units, size_t count, void* dst, size_t size,
            size_t* bytesWritten, size_t* charsWritten) override;
        int getUsedDefaultCharCount() const override { return m_substitutions; }
        bool completed() const override { return m_heldCount == 0; }
        void reset() override;

    private:
        int32_t m_substitutions = 0;
        // Kept for symmetry with the decoder; an encoder writes no mark.
        bool m_byteOrderMark;
        uint16_t m_held[2] = {};
        int32_t m_heldCount = 0;
    };

private:
    bool m_byteOrderMark;
};

} // namespace Nerova
