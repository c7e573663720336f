/*
 * Converts text between a Windows code page's bytes and UTF-16. The encoding object finds the code
 * page's record by number, answers questions about byte sequences from its lead-byte test, and
 * hands that record to the decoders and encoders it creates. A decoder carries state between
 * calls: a double-byte character split across two inputs is completed from a held lead byte, so
 * chunks must arrive in order and reset() must come before unrelated text. Conversion failures are
 * raised as EncodingException, with both output counts still zero.
 */
#include <Nerova/Text/Win32CodePageEncoding.h>

#include <Nerova/Base/Exception.h>

#include <cstring>
#include <string>

namespace Nerova {

namespace {

const Sys::CodePageInfo& lookUp(unsigned codePage)
{
    const Sys::CodePageInfo* info = Sys::CodePage::find(static_cast<int>(codePage));
    // Throwing here lets the constructor's initialiser list use the result as a reference without
    // a null check.
    if (info == nullptr)
        NR_THROW(Win32Exception, static_cast<uint32_t>(Sys::CodePage::unknownCodePageError()));
    return *info;
}

String nameOf(unsigned codePage)
{
    // Decimal digits are ASCII, so each one widens to TChar by a plain cast; 932 gives "cp932".
    const std::string digits = std::to_string(codePage);
    String name(NR_T("cp"));
    for (char digit : digits) name.append(static_cast<TChar>(digit));
    return name;
}

} // namespace

Win32CodePageEncoding::Win32CodePageEncoding(unsigned codePage) :
    m_info(lookUp(codePage)), m_name(nameOf(codePage))
{ }

String Win32CodePageEncoding::getName() const { return m_name; }

Decoder* Win32CodePageEncoding::createDecoder() const { return new Win32CodePageDecoder(m_info); }

Encoder* Win32CodePageEncoding::createEncoder() const { return new Win32CodePageEncoder(m_info); }

size_t Win32CodePageEncoding::getCharacterCount(const void* bytes, size_t byteCount) const
{
    const auto* src = static_cast<const uint8_t*>(bytes);
    size_t count = 0;
    // A lead byte steps over its trail byte without looking at it. If 0x82 is a lead byte, 82 A0
    // 41 counts as 2. A lead byte at the very end still counts as one character, as i then passes
    // byteCount and ends the loop.
    for (size_t i = 0; i < byteCount; ++count) i += m_info.isLeadByte(src[i]) ? 2 : 1;
    return count;
}

int Win32CodePageEncoding::getLeadExtraLength(const void* bytes, size_t byteCount) const
{
    // The first byte is read below, so empty input has to leave here.
    if (byteCount == 0) return 0;
    return m_info.isLeadByte(*static_cast<const uint8_t*>(bytes)) ? 1 : 0;
}

Win32CodePageEncoding::Win32CodePageDecoder::Win32CodePageDecoder(const Sys::CodePageInfo& info) :
    m_codePage(info.codePage), m_maxCharSize(info.maxCharSize), m_doubleByte(info.isDoubleByte()),
    m_info(Sys::CodePage::find(info.codePage)), m_coder(std::make_unique<Sys::CodePageDecoder>(info.codePage))
{ }

Win32CodePageEncoding::Win32CodePageDecoder::~Win32CodePageDecoder() = default;

void Win32CodePageEncoding::Win32CodePageDecoder::convertToUTF16(const void* bytes, size_t byteCount,
    WideChar* dst, size_t capacity, size_t* bytesWritten, size_t* charsWritten)
{
    *bytesWritten = 0;
    *charsWritten = 0;
    if (capacity != 0) dst[0] = 0;
    if (byteCount == 0) return;

    ptrdiff_t units = 0;
    if (m_doubleByte) {
        // Join the held lead byte and the input, then hold a lead byte that
        // the input cuts off from its trail byte. Chunk-sized input joins on
        // the stack, so the chunked conversion allocates nothing.
        const char* text = static_cast<const char*>(bytes);
        size_t length = byteCount;
        char local[1024];
        std::string large;
        if (m_heldLead != 0) {
            char* joined = local;
            // Inputs of up to 1023 bytes fit on the stack together with the held byte.
            if (byteCount + 1 > sizeof(local)) {
                large.resize(byteCount + 1);
                joined = large.data();
            }
            joined[0] = static_cast<char>(m_heldLead);
            std::memcpy(joined + 1, bytes, byteCount);
            text = joined;
            length = byteCount + 1;
        }
        size_t i = 0;
        // The scan has to start at the first byte, because a trail byte may have the value of a
        // lead byte; looking at the last byte alone could not tell them apart.
        while (i < length) {
            if (m_info->isLeadByte(static_cast<uint8_t>(text[i]))) {
                if (i + 1 == length) break;
                i += 2;
            } else {
                ++i;
            }
        }
        // Only the break leaves i short of length, and then i is the last index. With lead byte
        // 0x82, the input 41 82 converts 41 and holds 82; a following A0 is joined to it as 82 A0.
        if (i < length) {
            m_heldLead = static_cast<uint8_t>(text[i]);
            --length;
        } else {
            m_heldLead = 0;
        }
        // A lone lead byte is now held and leaves nothing to convert. That is a normal result with
        // zero counts, whereas a conversion yielding no units throws.
        if (length == 0) return;
        units = m_coder->convertStrict(text, length, dst, capacity);
        if (units <= 0) NR_THROW(EncodingException);
    } else {
        units = m_coder->convertStrict(static_cast<const char*>(bytes), byteCount, dst, capacity);
        if (units <= 0) NR_THROW(EncodingException);
    }

    size_t chars = 0;
    if (UnicodeUtils::getUTF16CharCount(dst, static_cast<size_t>(units), true, &chars) != Success)
        NR_THROW(EncodingException);
    *bytesWritten = 2 * static_cast<size_t>(units);
    *charsWritten = chars;
}

void Win32CodePageEncoding::Win32CodePageDecoder::reset()
{
    // A lead byte left from the previous text would otherwise be joined to the first byte of the
    // next.
    m_heldLead = 0;
    m_substitutions = 0;
    m_coder->reset();
}

Win32CodePageEncoding::Win32CodePageEncoder::Win32CodePageEncoder(const Sys::CodePageInfo& info) :
    m_codePage(info.codePage), m_maxCharSize(info.maxCharSize),
    m_coder(std::make_unique<Sys::CodePageEncoder>(info.codePage))
{ }

Win32CodePageEncoding::Win32CodePageEncoder::~Win32CodePageEncoder() = default;

void Win32CodePageEncoding::Win32CodePageEncoder::convertFromUTF16(
    const WideChar* units, size_t count, void* dst, size_t size, size_t* bytesWritten, size_t* charsWritten)
{
    *bytesWritten = 0;
    *charsWritten = 0;
    if (size != 0) static_cast<char*>(dst)[0] = 0;
    if (count == 0) return;
    // A fallback character of the coder replaces the code page's own default.
    const int defaultChar = m_fallbackChar != 0 ? (m_fallbackChar & 0xFF) : -1;
    bool usedDefault = false;
    const ptrdiff_t written =
        m_coder->convert(units, count, static_cast<char*>(dst), size, defaultChar, &usedDefault);
    if (written <= 0) NR_THROW(EncodingException);
    // Counts calls that used the default character, not the characters replaced: three
    // replacements in one call add 1.
    if (usedDefault) ++m_substitutions;
    size_t chars = 0;
    if (UnicodeUtils::getUTF16CharCount(units, count, true, &chars) != Success) NR_THROW(EncodingException);
    *bytesWritten = static_cast<size_t>(written);
    *charsWritten = chars;
}

} // namespace Nerova
