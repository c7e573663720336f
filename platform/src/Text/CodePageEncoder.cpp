/*
 * Encodes UTF-16 into the bytes of a code page, with a default character for what the page cannot
 * represent. run() does the work for the other methods: it converts the stretches between one-way
 * characters, substitutes where the converter stops, and leaves a high surrogate at the very end
 * unconsumed. convert() treats that surrogate as lone and substitutes it, while feed() keeps it in
 * m_held and tries to pair it with the first unit of the next call.
 */
#include <NerovaSys/Text/CodePageEncoder.h>

#include "IconvHandle.h"

namespace Nerova::Sys {

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

CodePageEncoder::CodePageEncoder(int codePage) : m_info(CodePage::find(codePage))
{
    if (m_info != nullptr) m_handle = IconvHandle::open(m_info->iconvName, "UTF-16LE");
}

CodePageEncoder::~CodePageEncoder() = default;

// A negative defaultChar selects the page's own default. When the character does not fit, out and
// room stay as they were and ok becomes false; ok is not set to true here, so the caller must do
// that first.
void CodePageEncoder::writeDefault(char*& out, size_t& room, int defaultChar, bool& ok)
{
    // UTF-8 has no single-byte default: what cannot be encoded is U+FFFD.
    if (defaultChar < 0 && m_info->codePage == kCodePageUtf8) {
        if (room < 3) {
            ok = false;
            return;
        }
        *out++ = static_cast<char>(0xEF);
        *out++ = static_cast<char>(0xBF);
        *out++ = static_cast<char>(0xBD);
        room -= 3;
        return;
    }
    if (room < 1) {
        ok = false;
        return;
    }
    *out++ = static_cast<char>(defaultChar < 0 ? m_info->defaultChar : defaultChar);
    --room;
}

CodePageStatus CodePageEncoder::run(const char16_t* src, size_t length, char* dst, size_t capacity,
    int defaultChar, size_t& consumed, size_t& written, bool& usedDefault)
{
    const char16_t* const end = src + length;
    const char16_t* p = src;
    char* out = dst;
    size_t outLeft = capacity;
    CodePageStatus status = CodePageStatus::Ok;
    while (p < end) {
        // Characters the converter would map one way only (a look-alike)
        // split the input: they get the default character below.
        const char16_t* segmentEnd = p;
        while (segmentEnd < end && !m_info->isOneWay(*segmentEnd)) ++segmentEnd;
        // If p itself is a one-way character the segment is empty: convert() returns Done without
        // moving p, and the code further down substitutes that unit.
        const char* in = reinterpret_cast<const char*>(p);
        size_t inLeft = static_cast<size_t>(segmentEnd - p) * sizeof(char16_t);
        IconvHandle::Result r = m_handle->convert(in, inLeft, out, outLeft);
        p = reinterpret_cast<const char16_t*>(in);
        if (r == IconvHandle::Result::Full) {
            status = CodePageStatus::NoRoom;
            break;
        }
        // A high surrogate just before a one-way character is Incomplete too, but its segment ends
        // before the input does, so it is lone and goes on to be substituted.
        if (r == IconvHandle::Result::Incomplete && segmentEnd == end) {
            // Only a high surrogate ends a UTF-16 run inside a character;
            // the caller decides whether to hold it.
            break;
        }
        if (r == IconvHandle::Result::Done && p == end) {
            if (!m_handle->flush(out, outLeft)) status = CodePageStatus::NoRoom;
            break;
        }
        // An unmappable character, a lone surrogate or a one-way character:
        // the default character, never a best-fit look-alike.
        size_t skip = 1;
        // A valid pair the page lacks is one character and gets one default: D83D DE00 becomes a
        // single '?' in CP1252, not two.
        if (r == IconvHandle::Result::Illegal && end - p >= 2 && isHighSurrogate(p[0]) &&
            isLowSurrogate(p[1]))
            skip = 2;
        bool ok = true;
        // The descriptor may hold a character back; emit it before the
        // substitute so the order stays.
        if (!m_handle->flush(out, outLeft)) ok = false;
        if (ok) writeDefault(out, outLeft, defaultChar, ok);
        if (!ok) {
            status = CodePageStatus::NoRoom;
            break;
        }
        usedDefault = true;
        p += skip;
    }
    consumed = static_cast<size_t>(p - src);
    written = static_cast<size_t>(out - dst);
    return status;
}

ptrdiff_t CodePageEncoder::convert(
    const char16_t* src, size_t length, char* dst, size_t capacity, int defaultChar, bool* usedDefault)
{
    if (usedDefault != nullptr) *usedDefault = false;
    if (!isOpen()) return -1;
    m_handle->reset();
    size_t consumed = 0;
    size_t written = 0;
    bool substituted = false;
    CodePageStatus status = run(src, length, dst, capacity, defaultChar, consumed, written, substituted);
    // run() returns Ok with input left over in one case only, the high surrogate at the end.
    if (status == CodePageStatus::Ok && consumed < length) {
        // A high surrogate at the very end is a lone surrogate here.
        char* out = dst + written;
        size_t room = capacity - written;
        bool ok = true;
        writeDefault(out, room, defaultChar, ok);
        if (!ok) status = CodePageStatus::NoRoom;
        written = static_cast<size_t>(out - dst);
        substituted = true;
    }
    m_handle->reset();
    if (status != CodePageStatus::Ok) return -1;
    if (usedDefault != nullptr) *usedDefault = substituted;
    return static_cast<ptrdiff_t>(written);
}

bool CodePageEncoder::convert(
    const char16_t* src, size_t length, std::string& out, int defaultChar, bool* usedDefault)
{
    out.clear();
    if (!isOpen()) {
        if (usedDefault != nullptr) *usedDefault = false;
        return false;
    }
    // Reserves at least three bytes a unit: ten CP1252 units get 10 * 3 + 4 = 34. The encoder is
    // open at this point, so a negative result below can only mean too little room, and doubling
    // the capacity in time ends the loop.
    size_t capacity = length * (m_info->maxCharSize < 3 ? 3 : m_info->maxCharSize) + 4;
    for (;;) {
        out.resize(capacity);
        ptrdiff_t n = convert(src, length, out.data(), out.size(), defaultChar, usedDefault);
        if (n >= 0) {
            out.resize(static_cast<size_t>(n));
            return true;
        }
        capacity *= 2;
    }
}

CodePageStatus CodePageEncoder::feed(const char16_t* src, size_t length, char* dst, size_t capacity,
    int defaultChar, size_t& consumed, size_t& written, bool* usedDefault)
{
    consumed = 0;
    written = 0;
    if (usedDefault != nullptr) *usedDefault = false;
    if (!isOpen()) return CodePageStatus::Invalid;
    bool substituted = false;
    char* out = dst;
    size_t room = capacity;

    if (m_held != 0) {
        if (length == 0) return CodePageStatus::Ok;
        char16_t pair[2] = {m_held, src[0]};
        size_t take = isLowSurrogate(src[0]) ? 2 : 1; // else the held one is lone
        if (take == 2) {
            size_t used = 0;
            size_t n = 0;
            CodePageStatus s = run(pair, take, out, room, defaultChar, used, n, substituted);
            // consumed is still 0 and m_held still set, so after NoRoom the caller can repeat the
            // call with the same input and a larger buffer.
            if (s != CodePageStatus::Ok) return s;
            out += n;
            room -= n;
        } else {
            bool ok = true;
            writeDefault(out, room, defaultChar, ok);
            if (!ok) return CodePageStatus::NoRoom;
            substituted = true;
        }
        m_held = 0;
        // take includes the held unit, which an earlier call already reported as consumed. A pair
        // therefore uses one unit of src and a lone surrogate none, in which case src[0] is
        // converted below like any other unit.
        consumed = take - 1;
    }

    size_t used = 0;
    size_t n = 0;
    // run() sets substituted to true but does not clear it, so a substitution made for the held
    // surrogate is still reported.
    CodePageStatus s = run(src + consumed, length - consumed, out, room, defaultChar, used, n, substituted);
    consumed += used;
    out += n;
    if (s == CodePageStatus::Ok && consumed < length) {
        m_held = src[consumed]; // a high surrogate cut by the end of the input
        consumed = length;
    }
    written = static_cast<size_t>(out - dst);
    if (usedDefault != nullptr) *usedDefault = substituted;
    return s;
}

void CodePageEncoder::reset()
{
    m_held = 0;
    if (m_handle) m_handle->reset();
}

} // namespace Nerova::Sys
