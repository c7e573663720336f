// The narrow code pages of the system (Shift-JIS, the Windows ANSI pages,
// UTF-8 and the others the platform layer knows). The pseudo code page of the
// process's ANSI code page resolves when the encoding is made.
//
// No best-fit mapping: a character the code page lacks becomes its default
// character, so a look-alike can never turn into a path separator or a dot.
#pragma once

#include <Nerova/Text/Encoding.h>
#include <Nerova/Text/UnicodeUtils.h>
#include <NerovaSys/Text/CodePage.h>

#include <memory>

namespace Nerova {

class Win32CodePageEncoding : public Encoding {
public:
    /// Raises Win32Exception for a code page the system does not provide.
    explicit Win32CodePageEncoding(unsigned codePage);

    /// "cp" and the number given to the constructor (so the ANSI pseudo
    /// code page is "cp3").
    String getName() const override;
    int getMinByteCount() const override { return 1; }
    int getMaxByteCount() const override { return static_cast<int>(m_info.maxCharSize); }
    Decoder* createDecoder() const override;
    Encoder* createEncoder() const override;
    /// None: null.
    const char* getPreamble() const override { return nullptr; }
    /// One character per byte, two bytes for a lead byte and the one after
    /// it (a lead byte at the end still counts as one).
    size_t getCharacterCount(const void* bytes, size_t byteCount) const override;
    int getLeadExtraLength(const void* bytes, size_t byteCount) const override;

    /// The resolved code page number.
    int getCodePage() const { return m_info.codePage; }
    const Sys::CodePageInfo& getInfo() const { return m_info; }

    class Win32CodePageDecoder : public Decoder {
    public:
        explicit Win32CodePageDecoder(const Sys::CodePageInfo& info);
        ~Win32CodePageDecoder() override;
        int getMinByteCount() const override { return 1; }
        int getMaxByteCount() const override { return static_cast<int>(m_maxCharSize); }
        /// Only a double-byte code page holds a cut character (its lead byte).
        bool canRemain() const override { return m_doubleByte; }
        void convertToUTF16(const void* bytes, size_t byteCount, WideChar* dst, size_t capacity,
            size_t* bytesWritten, size_t* charsWritten) override;
        int getUsedDefaultCharCount() const override { return m_substitutions; }
        bool completed() const override { return m_heldLead == 0; }
        void reset() override;

    private:
        int m_codePage;
        uint32_t m_maxCharSize;
        uint8_t m_heldLead = 0;
        int32_t m_substitutions = 0;
        bool m_doubleByte;
        // The platform table entry, which outlives every coder.
        const Sys::CodePageInfo* m_info;
        std::unique_ptr<Sys::CodePageDecoder> m_coder;
    };

    class Win32CodePageEncoder : public Encoder {
    public:
        explicit Win32CodePageEncoder(const Sys::CodePageInfo& info);
        ~Win32CodePageEncoder() override;
        int getMinByteCount() const override { return 1; }
        int getMaxByteCount() const override { return static_cast<int>(m_maxCharSize); }
        bool canRemain() const override { return false; }
        /// The substitution count grows by one for each call that used the
        /// default character.
        void convertFromUTF16(const WideChar* units, size_t count, void* dst, size_t size,
            size_t* bytesWritten, size_t* charsWritten) override;
        int getUsedDefaultCharCount() const override { return m_substitutions; }
        bool completed() const override { return true; }
        void reset() override { m_substitutions = 0; }

    private:
        int m_codePage;
        uint32_t m_maxCharSize;
        int32_t m_substitutions = 0;
        std::unique_ptr<Sys::CodePageEncoder> m_coder;
    };

private:
    Sys::CodePageInfo m_info;
    String m_name;
};

} // namespace Nerova
