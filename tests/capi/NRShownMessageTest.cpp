// Messages as hosts are given them: what is no character of the build's
// encoding becomes a replacement character and the rest stays. Each shown
// message must also be text to glibc iconv, converting strictly. (The
// black-box suite compares the UTF-8 and UTF-16 forms with Python's own
// decoder; here are the code pages only a test can select, and the limits.)
#include "NRShownMessage.h"

#include "core/Text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Nerova {
namespace {

using Text = std::basic_string<TChar>;

// The size counts TChars, so it is scaled to bytes: three UTF-16 units give six bytes, with no
// byte order mark or terminator added.
std::string bytesOf(const Text& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(TChar));
}

struct ShownCase {
    const char* name;
    // The wide rows put 0 here, since expectShown never reads it; a narrow test must select the
    // page itself before the call.
    int codePage; // the narrow flavour's ANSI code page
    Text message;
    Text shown;
};

// Two checks: the shown text must match byte for byte, and iconv must accept it as peerName. The
// target is UTF-32LE because it can hold any character, so a refusal points at the shown bytes and
// not at the target.
void expectShown(const ShownCase& c, const char* peerName)
{
    SCOPED_TRACE(c.name);
    auto shown = std::make_unique<NRShownMessage>();
    // Just a pointer is passed, so a message ends at its first null unit; no row may hold one
    // inside.
    shown->assign(c.message.c_str());
    EXPECT_EQ(bytesOf(shown->get()), bytesOf(c.shown));
    std::string decoded;
    EXPECT_TRUE(TextTest::iconvConvert("UTF-32LE", peerName, bytesOf(shown->get()), decoded));
}

#if NEROVA_UNICODE

TEST(NRShownMessageTest, LoneSurrogatesBecomeReplacementCharacters)
{
    // Literals are split after an escape because "b" is itself a hex digit and would be read as
    // part of it. With two highs and a low, the first high is replaced and the second keeps its
    // partner.
    const ShownCase cases[] = {
        {"text as it is", 0, u"\u65E5\u672C a\n", u"\u65E5\u672C a\n"},
        {"a pair", 0,
            u"a\xD83D\xDE00"
            u"b\n",
            u"a\xD83D\xDE00"
            u"b\n"},
        {"a high surrogate alone", 0,
            u"a\xD800"
            u"b\n",
            u"a\uFFFD"
            u"b\n"},
        {"a low surrogate alone", 0,
            u"a\xDC00"
            u"b\n",
            u"a\uFFFD"
            u"b\n"},
        {"two highs, then a low", 0, u"\xD83D\xD83D\xDE00\n", u"\uFFFD\xD83D\xDE00\n"},
        {"a high surrogate last", 0, u"a\xDBFF", u"a\uFFFD"},
    };
    for (const ShownCase& c : cases) {
        expectShown(c, "UTF-16LE");
    }
}

TEST(NRShownMessageTest, AFullMessageKeepsItsLength)
{
    // Capacity - 2 surrogates and the line feed make capacity - 1 units, which leaves one for a
    // terminator. U+FFFD is one unit as well, so the length cannot change.
    const Text message = Text(Exception::MessageCapacity - 2, u'\xDC00') + u"\n";
    expectShown({"only lone surrogates", 0, message, Text(Exception::MessageCapacity - 2, u'\uFFFD') + u"\n"},
        "UTF-16LE");
}

#else

TEST(NRShownMessageTest, WhatIsNoCharacterOfTheCodePageIsReplaced)
{
    // E6 97 is a valid start of a character, so it yields one replacement. ED cannot be followed
    // by A0, so ED A0 80 yields three. Code page 932 has no U+FFFD and shows "?" instead, and the
    // line feed after a lead byte survives.
    const ShownCase cases[] = {
        {"UTF-8 as it is", 65001, "\xE6\x97\xA5\xE6\x9C\xAC a\n", "\xE6\x97\xA5\xE6\x9C\xAC a\n"},
        {"a byte that begins nothing", 65001,
            "a\xFF"
            "b\n",
            "a\xEF\xBF\xBD"
            "b\n"},
        {"a character cut short, once", 65001,
            "a\xE6\x97"
            "b\n",
            "a\xEF\xBF\xBD"
            "b\n"},
        {"an encoded surrogate, byte by byte", 65001, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong form", 65001, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond U+10FFFF", 65001, "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut at the end", 65001, "abc\xF0\x9F\x98", "abc\xEF\xBF\xBD"},
        {"Shift-JIS as it is", 932, "\x93\xFA\x96\x7B a\n", "\x93\xFA\x96\x7B a\n"},
        {"a lead byte before a line feed", 932, "a\x96\n", "a?\n"},
        {"a lead byte last", 932, "ab\x93", "ab?"},
    };
    for (const ShownCase& c : cases) {
        const TextTest::AnsiCodePageScope codePage(c.codePage);
        expectShown(c, c.codePage == 932 ? "CP932" : "UTF-8");
    }
}

TEST(NRShownMessageTest, AFullMessageOfBrokenBytesIsShownWhole)
{
    const TextTest::AnsiCodePageScope codePage(65001);
    // Each FF byte becomes three bytes, so the shown text needs 3 * (capacity - 2) + 1 bytes,
    // nearly three times the message.
    const Text message = Text(Exception::MessageCapacity - 2, '\xFF') + "\n";
    Text shown;
    for (std::size_t i = 0; i < Exception::MessageCapacity - 2; ++i) {
        shown += "\xEF\xBF\xBD";
    }
    expectShown({"only broken bytes", 65001, message, shown + "\n"}, "UTF-8");
}

#endif

} // namespace
} // namespace Nerova
