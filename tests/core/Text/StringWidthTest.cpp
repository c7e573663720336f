// Strings of both widths converting into each other through the encodings,
// with the ANSI code page of the narrow text set to UTF-8 and to Shift-JIS.
#include <Nerova/Base/String.h>
#include <Nerova/Text/Encoding.h>

#include "TextTestSupport.h"

#include <gtest/gtest.h>

using namespace Nerova;
using namespace TextTest;

namespace {

// One text in two forms: `narrow` holds the bytes of `wide` in `codePage`, and the conversion test
// expects each from the other. A row must therefore survive both directions without loss and hold
// no zero character, because the strings are built from bare pointers. The invalid-input test
// leaves `wide` empty, as no result is expected there.
struct WidthCase {
    int codePage;
    std::u16string wide;
    std::string narrow;
};

const WidthCase kCases[] = {
    {65001, u"a\u00E9\u3042\U0001F600", bytes({'a', 0xC3, 0xA9, 0xE3, 0x81, 0x82, 0xF0, 0x9F, 0x98, 0x80})},
    {65001, u"Audio\\BGM\\Town.ogg", "Audio\\BGM\\Town.ogg"},
    // 0x95 0x5C: a trail byte that is a backslash on its own.
    {932, u"a\u3042\u6F22\uFF71\u8868\\", bytes({'a', 0x82, 0xA0, 0x8A, 0xBF, 0xB1, 0x95, 0x5C, 0x5C})},
    {932, u"\uFF5E\u2460", bytes({0x81, 0x60, 0x87, 0x40})},
};

} // namespace

TEST(StringWidths, ConvertIntoEachOther)
{
    for (const WidthCase& c : kCases) {
        SCOPED_TRACE(c.codePage);
        // Must come before the strings, whose conversions depend on the ANSI code page. Its
        // destructor puts the previous page back at the end of the iteration.
        AnsiCodePageScope scope(c.codePage);
        const StringW wide(c.wide.c_str());
        const StringA narrow(c.narrow.c_str());

        const StringA toNarrow(wide);
        EXPECT_EQ(hex(toNarrow.getCStr()), hex(c.narrow));
        const StringW toWide(narrow);
        EXPECT_TRUE(std::u16string(toWide.getCStr()) == c.wide);

        StringA assignedNarrow;
        // Starts as true so that the EXPECT_FALSE below proves the call clears it.
        bool used = true;
        assignedNarrow.assignFromWide(c.wide.c_str(), -1, &used);
        EXPECT_EQ(hex(assignedNarrow.getCStr()), hex(c.narrow));
        EXPECT_FALSE(used);
        StringW assignedWide;
        assignedWide.assignFromNarrow(c.narrow.c_str(), -1, &used);
        EXPECT_TRUE(std::u16string(assignedWide.getCStr()) == c.wide);
        EXPECT_FALSE(used);

        // The build's own string from UTF-8 bytes.
        const std::string utf8 = [&] {
            StringA s;
            // Makes `s` receive UTF-8 whatever page the case uses. The returned std::string is
            // copied out before `inner` ends, and its end restores the case's page rather than the
            // one from before the test, so `own` below converts under the case's page.
            AnsiCodePageScope inner(65001);
            s.assignFromWide(c.wide.c_str());
            return std::string(s.getCStr());
        }();
        String own;
        own.convertFrom(utf8.data(), utf8.size(), Encoding::getUTF8Encoding());
#if NEROVA_UNICODE
        EXPECT_TRUE(std::u16string(own.getCStr()) == c.wide);
#else
        EXPECT_EQ(hex(own.getCStr()), hex(c.narrow));
#endif
    }
}

TEST(StringWidths, UnmappableCharactersBecomeTheDefaultAndAreReported)
{
    AnsiCodePageScope scope(932);
    StringA narrow;
    bool used = false;
    narrow.assignFromWide(u"a\u00E9\uFF0F", -1, &used);
    // The fullwidth solidus exists in Shift-JIS; the e acute does not.
    EXPECT_EQ(hex(narrow.getCStr()), hex(bytes({'a', '?', 0x81, 0x5E})));
    EXPECT_TRUE(used);
}

TEST(StringWidths, TheUTF16ObjectValidatesWhereTheWideObjectCopies)
{
    const std::u16string lone = u"a\xDC00";
    StringW copied;
    // The size is in bytes, hence two for each unit.
    copied.convertFrom(lone.data(), lone.size() * 2, Encoding::getWideCharEncoding());
    EXPECT_TRUE(std::u16string(copied.getCStr()) == lone);
    StringW validated;
    EXPECT_THROW(
        validated.convertFrom(lone.data(), lone.size() * 2, Encoding::getUTF16Encoding()), EncodingException);
}

TEST(StringWidths, InvalidNarrowTextIsAnEncodingError)
{
    // 0xFF can occur nowhere in UTF-8; 0x82 is a Shift-JIS lead byte, and 0x20 is no valid trail
    // byte for it.
    for (const WidthCase& bad :
        {WidthCase{65001, u"", bytes({'a', 0xFF})}, WidthCase{932, u"", bytes({0x82, 0x20})}}) {
        AnsiCodePageScope scope(bad.codePage);
        StringW wide;
        EXPECT_THROW(wide.assignFromNarrow(bad.narrow.c_str()), EncodingException) << bad.codePage;
    }
}
