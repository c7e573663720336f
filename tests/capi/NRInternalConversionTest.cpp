// The bindings' UTF-8 conversion, run in process so that the narrow flavour
// can be tried in a double-byte code page (which only a test can select).
// Texts are converted one after the other through the interface's one
// converter; each must come out as glibc iconv converts it alone, and a text
// iconv refuses (broken, or cut inside a character) gives null.
#include "NRManager.h"

#include "core/Text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Nerova {
namespace {

using TextTest::AnsiCodePageScope;

struct ConversionRow {
    const char* name;
    std::basic_string<TChar> text;
};

/// The text's bytes as the peer reads them.
std::string bytesOf(const std::basic_string<TChar>& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(TChar));
}

/// Converts the rows in order through the export and compares each with
/// iconv's conversion of that row alone.
void expectEachRowConvertedAlone(const char* peerName, const std::vector<ConversionRow>& rows)
{
    NRManager::initialize();
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string expected;
        const bool valid = TextTest::iconvConvert("UTF-8", peerName, bytesOf(row.text), expected);
        const char* converted =
            NRInternal_ConvertToUTF8String(row.text.c_str(), static_cast<int>(row.text.size()));
        if (valid) {
            ASSERT_NE(converted, nullptr);
            EXPECT_EQ(std::string(converted), expected);
        } else {
            EXPECT_EQ(converted, nullptr) << TextTest::hex(converted ? converted : "");
        }
    }
    NRManager::terminate();
}

#if NEROVA_UNICODE

TEST(NRInternalConversionTest, EveryTextIsConvertedFromACleanState)
{
    expectEachRowConvertedAlone("UTF-16LE",
        {
            {"a high surrogate before a letter",
                u"\xD800"
                u"A"},
            {"a letter after it", u"ok"},
            {"a high surrogate last", u"A\xD83D"},
            {"the low surrogate that would complete it",
                u"\xDE00"
                u"B"},
            {"a whole pair", u"\xD83D\xDE00"},
            {"a low surrogate alone", u"\xDC00"},
            {"Japanese", u"\u65E5\u672C"},
        });
}

#else

TEST(NRInternalConversionTest, EveryTextIsConvertedFromACleanStateInShiftJis)
{
    const AnsiCodePageScope codePage(932);
    expectEachRowConvertedAlone("CP932",
        {
            {"a lead byte last", "A\x96"},
            {"a brace that would be its trail byte",
                "\x7B"
                "B"},
            {"Japanese", "\x93\xFA\x96\x7B"},
            {"a lead byte before the end", "\x93"},
            {"a letter", "ok"},
        });
}

TEST(NRInternalConversionTest, EveryTextIsConvertedFromACleanStateInUtf8)
{
    const AnsiCodePageScope codePage(65001);
    expectEachRowConvertedAlone("UTF-8",
        {
            {"two bytes of three", "A\xE6\x97"},
            {"the byte that would complete them",
                "\xA5"
                "B"},
            {"an encoded surrogate", "\xED\xA0\x80"},
            {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC"},
        });
}

#endif

} // namespace
} // namespace Nerova
