/*
 * Provides the fixed table of supported code pages and the lookups on it. find() lets resolve()
 * turn the symbolic page numbers into the current ANSI page, then searches the table from its
 * start and returns the entry, or null for an unknown page. The encoder and decoder take the iconv
 * name and default characters from that entry. The table is constant, so the pointers and the span
 * handed out stay valid for the life of the process and can be read from several threads without a
 * lock.
 */
#include <NerovaSys/Text/CodePage.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace Nerova::Sys {

namespace {

// glibc's one-way mappings (found by encoding every BMP character and
// decoding it back; the platform test repeats that search for every page).
constexpr char16_t kOneWay932[] = u"\u00A2\u00A3\u00A5\u00AC\u2014\u2016\u203E\u2212\u301C";
// The encoder gives each character listed here the page's default, so U+1FEE becomes '?' on page
// 1258 even though iconv would map it. The literal's terminating null marks the end of the list.
constexpr char16_t kOneWay1258[] = u"\u0340\u0341\u1FEE";

// The code pages this platform provides, with the facts a Windows system
// reports for them. Conversions go through glibc iconv under the given name.
// Lead-byte ranges are those of the double-byte pages; UTF-8 and GB18030 have
// longer characters but no lead-byte table, as on Windows.
constexpr CodePageInfo kCodePages[] = {
    {437, "CP437", "437 (OEM - United States)", 1, '?', u'?', {}, 0},
    {850, "CP850", "850 (OEM - Multilingual Latin I)", 1, '?', u'?', {}, 0},
    {775, "IBM775", "775 (OEM - Baltic)", 1, '?', u'?', {}, 0},
    {852, "IBM852", "852 (OEM - Latin II)", 1, '?', u'?', {}, 0},
    {855, "IBM855", "855 (OEM - Cyrillic)", 1, '?', u'?', {}, 0},
    {857, "IBM857", "857 (OEM - Turkish)", 1, '?', u'?', {}, 0},
    {860, "IBM860", "860 (OEM - Portuguese)", 1, '?', u'?', {}, 0},
    {861, "IBM861", "861 (OEM - Icelandic)", 1, '?', u'?', {}, 0},
    {862, "IBM862", "862 (OEM - Hebrew)", 1, '?', u'?', {}, 0},
    {863, "IBM863", "863 (OEM - Canadian French)", 1, '?', u'?', {}, 0},
    {864, "IBM864", "864 (OEM - Arabic)", 1, '?', u'?', {}, 0},
    {865, "IBM865", "865 (OEM - Nordic)", 1, '?', u'?', {}, 0},
    {866, "IBM866", "866 (OEM - Russian)", 1, '?', u'?', {}, 0},
    {869, "IBM869", "869 (OEM - Modern Greek)", 1, '?', u'?', {}, 0},
    {874, "CP874", "874 (ANSI/OEM - Thai)", 1, '?', u'?', {}, 0},
    {932, "CP932", "932 (ANSI/OEM - Japanese Shift-JIS)", 2, '?', u'?', {{0x81, 0x9F}, {0xE0, 0xFC}}, 2,
        kOneWay932},
    {936, "CP936", "936 (ANSI/OEM - Simplified Chinese GBK)", 2, '?', u'?', {{0x81, 0xFE}}, 1},
    {949, "CP949", "949 (ANSI/OEM - Korean)", 2, '?', u'?', {{0x81, 0xFE}}, 1},
    {950, "CP950", "950 (ANSI/OEM - Traditional Chinese Big5)", 2, '?', u'?', {{0x81, 0xFE}}, 1},
    {1250, "CP1250", "1250 (ANSI - Central Europe)", 1, '?', u'?', {}, 0},
    {1251, "CP1251", "1251 (ANSI - Cyrillic)", 1, '?', u'?', {}, 0},
    {1252, "CP1252", "1252 (ANSI - Latin I)", 1, '?', u'?', {}, 0},
    {1253, "CP1253", "1253 (ANSI - Greek)", 1, '?', u'?', {}, 0},
    {1254, "CP1254", "1254 (ANSI - Turkish)", 1, '?', u'?', {}, 0},
    {1255, "CP1255", "1255 (ANSI - Hebrew)", 1, '?', u'?', {}, 0},
    {1256, "CP1256", "1256 (ANSI - Arabic)", 1, '?', u'?', {}, 0},
    {1257, "CP1257", "1257 (ANSI - Baltic)", 1, '?', u'?', {}, 0},
    {1258, "CP1258", "1258 (ANSI/OEM - Viet Nam)", 1, '?', u'?', {}, 0, kOneWay1258},
    {10000, "MACINTOSH", "10000 (MAC - Roman)", 1, '?', u'?', {}, 0},
    {20127, "ASCII", "20127 (US-ASCII)", 1, '?', u'?', {}, 0},
    {20866, "KOI8-R", "20866 (Russian - KOI8)", 1, '?', u'?', {}, 0},
    {21866, "KOI8-U", "21866 (Ukrainian - KOI8-U)", 1, '?', u'?', {}, 0},
    {28591, "ISO-8859-1", "28591 (ISO 8859-1 Latin I)", 1, '?', u'?', {}, 0},
    {28592, "ISO-8859-2", "28592 (ISO 8859-2 Central Europe)", 1, '?', u'?', {}, 0},
    {28593, "ISO-8859-3", "28593 (ISO 8859-3 Latin 3)", 1, '?', u'?', {}, 0},
    {28594, "ISO-8859-4", "28594 (ISO 8859-4 Baltic)", 1, '?', u'?', {}, 0},
    {28595, "ISO-8859-5", "28595 (ISO 8859-5 Cyrillic)", 1, '?', u'?', {}, 0},
    {28596, "ISO-8859-6", "28596 (ISO 8859-6 Arabic)", 1, '?', u'?', {}, 0},
    {28597, "ISO-8859-7", "28597 (ISO 8859-7 Greek)", 1, '?', u'?', {}, 0},
    {28598, "ISO-8859-8", "28598 (ISO 8859-8 Hebrew: Visual Ordering)", 1, '?', u'?', {}, 0},
    {28599, "ISO-8859-9", "28599 (ISO 8859-9 Latin 5)", 1, '?', u'?', {}, 0},
    {28603, "ISO-8859-13", "28603 (ISO 8859-13 Estonian)", 1, '?', u'?', {}, 0},
    {28605, "ISO-8859-15", "28605 (ISO 8859-15 Latin 9)", 1, '?', u'?', {}, 0},
    {54936, "GB18030", "54936 (GB18030 Simplified Chinese)", 4, '?', u'?', {}, 0},
    // UTF-8 has no default character of its own: what cannot be decoded
    // becomes U+FFFD.
    {65001, "UTF-8", "65001 (UTF-8)", 4, '?', u'\uFFFD', {}, 0},
};

} // namespace

// Both ends of a range count. On page 932, 0x9F lies in the first range and 0xE0 in the second,
// while 0xA0 to 0xDF fall between them and are not lead bytes. Without ranges the loop does not
// run and the answer is false for every byte.
bool CodePageInfo::isLeadByte(uint8_t byte) const
{
    for (unsigned i = 0; i < leadRangeCount; ++i) {
        if (byte >= leadBytes[i].first && byte <= leadBytes[i].last) return true;
    }
    return false;
}

// Scans up to the terminating null, so U+0000 cannot be a member of a list and gives false.
bool CodePageInfo::isOneWay(char16_t unit) const
{
    if (oneWay == nullptr) return false;
    for (const char16_t* p = oneWay; *p != 0; ++p) {
        if (*p == unit) return true;
    }
    return false;
}

namespace CodePage {

// The ANSI, OEM and thread ANSI numbers all give the same page here. Any other number passes
// through unchecked, so a result is not proof that the page is in the table.
int resolve(int codePage)
{
    switch (codePage) {
    case kCodePageAnsi:
    case kCodePageOem:
    case kCodePageThreadAnsi:
        return ansiCodePage();
    default:
        return codePage;
    }
}

const CodePageInfo* find(int codePage)
{
    // Resolved once before the search, so that a change of the ANSI page by another thread cannot
    // make the comparison switch pages halfway through the table.
    int resolved = resolve(codePage);
    auto it = std::find_if(std::begin(kCodePages), std::end(kCodePages),
        [resolved](const CodePageInfo& info) { return info.codePage == resolved; });
    // The pointer leads into the static table: callers may keep it but must not delete it.
    return it == std::end(kCodePages) ? nullptr : &*it;
}

std::span<const CodePageInfo> knownCodePages() { return kCodePages; }

// Symbolic numbers are resolved on each call, so the answer follows the current ANSI page. An
// unknown page is reported as having no lead bytes, not as an error.
bool isLeadByte(int codePage, uint8_t byte)
{
    const CodePageInfo* info = find(codePage);
    return info != nullptr && info->isLeadByte(byte);
}

int unknownCodePageError() { return EINVAL; }

} // namespace CodePage
} // namespace Nerova::Sys
