/*
 * Decodes the bytes of a code page into UTF-16 through an iconv descriptor that each decoder owns.
 * The two whole-text conversions start from a reset descriptor: the strict one fails at the first
 * bad byte, the lenient one writes the page's default character and goes on. feed() takes a text
 * in pieces: it keeps the bytes of a character cut by the end of one call in m_held, and the next
 * call completes that character before it converts the rest.
 */
#include <NerovaSys/Text/CodePageDecoder.h>

#include "IconvHandle.h"

#include <cstring>
#include <string>

namespace Nerova::Sys {

CodePageDecoder::CodePageDecoder(int codePage) : m_info(CodePage::find(codePage))
{
    // An unknown page and a charset iconv does not offer both leave m_handle null. The byte order
    // is named because glibc would begin plain UTF-16 output with a byte order mark.
    if (m_info != nullptr) m_handle = IconvHandle::open("UTF-16LE", m_info->iconvName);
}

CodePageDecoder::~CodePageDecoder() = default;

ptrdiff_t CodePageDecoder::convertStrict(const char* src, size_t length, char16_t* dst, size_t capacity)
{
    if (!isOpen()) return -1;
    m_handle->reset();
    const char* in = src;
    size_t inLeft = length;
    char* out = reinterpret_cast<char*>(dst);
    size_t outLeft = capacity * sizeof(char16_t);
    IconvHandle::Result r = m_handle->convert(in, inLeft, out, outLeft);
    // Input that ends inside a character fails here too. On failure dst may already hold part of
    // the text.
    if (r != IconvHandle::Result::Done || !m_handle->flush(out, outLeft)) {
        m_handle->reset();
        return -1;
    }
    // outLeft counts bytes: with a capacity of 10 units and 14 bytes left, (20 - 14) / 2 = 3 units
    // were written.
    return static_cast<ptrdiff_t>((capacity * sizeof(char16_t) - outLeft) / sizeof(char16_t));
}

bool CodePageDecoder::convertLenient(const char* src, size_t length, std::u16string& out)
{
    out.clear();
    if (!isOpen()) return false;
    m_handle->reset();
    // One byte never yields more than one unit, and each byte skipped yields
    // one default character; the loop still grows the buffer if a converter
    // ever needs more.
    std::u16string buffer(length + 2, u'\0');
    size_t used = 0; // units written
    const char* in = src;
    size_t inLeft = length;
    for (;;) {
        char* outStart = reinterpret_cast<char*>(buffer.data() + used);
        char* o = outStart;
        size_t outLeft = (buffer.size() - used) * sizeof(char16_t);
        IconvHandle::Result r = m_handle->convert(in, inLeft, o, outLeft);
        if (r == IconvHandle::Result::Done)
            r = m_handle->flush(o, outLeft) ? IconvHandle::Result::Done : IconvHandle::Result::Full;
        used += static_cast<size_t>(o - outStart) / sizeof(char16_t);
        if (r == IconvHandle::Result::Done) break;
        // A buffer that is exactly full must grow as well, since the substitute below needs one
        // free unit; the next round meets the same bad byte again.
        if (r == IconvHandle::Result::Full || used == buffer.size()) {
            buffer.resize(buffer.size() * 2 + 8);
            continue;
        }
        buffer[used++] = m_info->unicodeDefaultChar;
        if (r == IconvHandle::Result::Incomplete)
            break; // the input ends inside a character: one substitute for it
        m_handle->reset();
        // Only one byte is given up, so a following byte that is valid by itself survives: in
        // CP932 the bytes 81 20 give '?' and then a space.
        ++in;
        --inLeft;
    }
    buffer.resize(used);
    out = std::move(buffer);
    return true;
}

CodePageStatus CodePageDecoder::feed(
    const char* src, size_t length, char16_t* dst, size_t capacity, size_t& consumed, size_t& written)
{
    consumed = 0;
    written = 0;
    if (!isOpen()) return CodePageStatus::Invalid;

    char* out = reinterpret_cast<char*>(dst);
    size_t outLeft = capacity * sizeof(char16_t);

    // Complete the held character one byte at a time, so that no byte beyond
    // it is taken with it.
    if (m_heldCount > 0) {
        size_t heldBefore = m_heldCount;
        for (;;) {
            if (consumed == length) return CodePageStatus::Ok; // still cut: everything is held
            if (m_heldCount == sizeof(m_held)) return CodePageStatus::Invalid;
            m_held[m_heldCount++] = src[consumed++];
            const char* in = m_held;
            size_t inLeft = m_heldCount;
            // o and room are trial copies; out and outLeft move on only once the held character is
            // complete.
            char* o = out;
            size_t room = outLeft;
            // Each try converts all held bytes from the first one, so nothing of the previous try
            // may remain in the descriptor.
            m_handle->reset();
            IconvHandle::Result r = m_handle->convert(in, inLeft, o, room);
            if (r == IconvHandle::Result::Done && !m_handle->flush(o, room)) r = IconvHandle::Result::Full;
            if (r == IconvHandle::Result::Incomplete) continue;
            if (r != IconvHandle::Result::Done) {
                // Give back the bytes taken; the held ones stay held.
                consumed -= m_heldCount - heldBefore;
                m_heldCount = heldBefore;
                m_handle->reset();
                return r == IconvHandle::Result::Full ? CodePageStatus::NoRoom : CodePageStatus::Invalid;
            }
            out = o;
            outLeft = room;
            written = (capacity * sizeof(char16_t) - outLeft) / sizeof(char16_t);
            m_heldCount = 0;
            break;
        }
    }

    const char* in = src + consumed;
    size_t inLeft = length - consumed;
    IconvHandle::Result r = m_handle->convert(in, inLeft, out, outLeft);
    if (r != IconvHandle::Result::Full && !m_handle->flush(out, outLeft)) r = IconvHandle::Result::Full;
    consumed = static_cast<size_t>(in - src);
    written = (capacity * sizeof(char16_t) - outLeft) / sizeof(char16_t);
    switch (r) {
    case IconvHandle::Result::Done:
        return CodePageStatus::Ok;
    // The cut bytes count as consumed although they produced nothing yet: CP932 input 41 82 writes
    // 'A', holds 82 and reports 2 consumed. A next call that begins with A0 completes the
    // character.
    case IconvHandle::Result::Incomplete:
        if (inLeft > sizeof(m_held)) return CodePageStatus::Invalid;
        std::memcpy(m_held, in, inLeft);
        m_heldCount = inLeft;
        consumed = length;
        return CodePageStatus::Ok;
    case IconvHandle::Result::Full:
        m_handle->reset();
        return CodePageStatus::NoRoom;
    default:
        m_handle->reset();
        return CodePageStatus::Invalid;
    }
}

void CodePageDecoder::reset()
{
    m_heldCount = 0;
    if (m_handle) m_handle->reset();
}

} // namespace Nerova::Sys
