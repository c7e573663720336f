// The encodings against glibc iconv called directly: on edge cases and on
// random byte strings both accept or both refuse, and give the same text
// when they accept. A refusal is an exception, which records a back trace,
// so the random runs are kept short.
#include <Nerova/Text/Encoding.h>
#include <Nerova/Text/Win32CodePageEncoding.h>

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace Nerova;
using namespace TextTest;

namespace {

struct Peer {
    const char* name; // iconv charset
    std::function<const Encoding*()> encoding;
};

// Our whole conversion; false when it raises.
bool ours(const std::string& in, const Encoding* from, const Encoding* to, std::string& out)
{
    try {
        EncodingConversionOptions options;
        ByteBuffer b = Encoding::convert(in.data(), in.size(), from, to, options, nullptr);
        out.assign(reinterpret_cast<const char*>(b.getConstData()), b.getSize());
        return true;
    } catch (const Exception&) {
        out.clear();
        return false;
    }
}

const std::vector<Peer>& peers()
{
    static Win32CodePageEncoding* sjis = new Win32CodePageEncoding(932);
    static Win32CodePageEncoding* latin = new Win32CodePageEncoding(1252);
    static const std::vector<Peer> list = {
        {"UTF-8", [] { return Encoding::getUTF8Encoding(); }},
        {"UTF-16LE", [] { return Encoding::getUTF16Encoding(); }},
        {"UTF-32LE", [] { return Encoding::getUTF32Encoding(); }},
        {"CP932", [] { return sjis; }},
        {"CP1252", [] { return latin; }},
    };
    return list;
}

void expectAgreementDecoding(const Peer& peer, const std::string& in)
{
    std::string mine, theirs;
    const bool a = ours(in, peer.encoding(), Encoding::getUTF16Encoding(), mine);
    const bool b = iconvConvert("UTF-16LE", peer.name, in, theirs);
    EXPECT_EQ(a, b) << peer.name << ": " << hex(in);
    if (a && b) {
        EXPECT_EQ(hex(mine), hex(theirs)) << peer.name << ": " << hex(in);
    }
}

} // namespace

TEST(IconvAgreement, DecodingEdgeCases)
{
    const std::string utf8Edges[] = {
        bytes({0x7F}),
        bytes({0xC2, 0x80}),
        bytes({0xDF, 0xBF}),
        bytes({0xE0, 0xA0, 0x80}),
        bytes({0xE0, 0x9F, 0xBF}),
        bytes({0xED, 0x9F, 0xBF}),
        bytes({0xED, 0xA0, 0x80}),
        bytes({0xED, 0xBF, 0xBF}),
        bytes({0xEE, 0x80, 0x80}),
        bytes({0xEF, 0xBF, 0xBF}),
        bytes({0xF0, 0x90, 0x80, 0x80}),
        bytes({0xF0, 0x8F, 0xBF, 0xBF}),
        bytes({0xF4, 0x8F, 0xBF, 0xBF}),
        bytes({0xF4, 0x90, 0x80, 0x80}),
        bytes({0xF5, 0x80, 0x80, 0x80}),
        bytes({0xC0, 0x80}),
        bytes({0xC1, 0xBF}),
        bytes({0x80}),
        bytes({0xBF}),
        bytes({0xFE}),
        bytes({0xFF}),
        bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
        bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}),
        bytes({0xC3}),
        bytes({0xE2, 0x82}),
        bytes({0xC3, 0x41}),
        bytes({0xEF, 0xBB, 0xBF, 'a'}),
    };
    for (const std::string& in : utf8Edges) expectAgreementDecoding(peers()[0], in);

    const std::string utf16Edges[] = {
        bytesOf(u"\xD800\xDC00"),
        bytesOf(u"\xDBFF\xDFFF"),
        bytesOf(u"\xDC00"),
        bytesOf(u"\xD800"),
        bytesOf(u"\xD800"
                u"a"),
        bytesOf(u"\uFFFF\uFFFE\uFEFF"),
        bytes({'a'}),
        bytes({'a', 0, 'b'}),
    };
    for (const std::string& in : utf16Edges) expectAgreementDecoding(peers()[1], in);

    const std::string utf32Edges[] = {
        bytes({0xFF, 0xD7, 0, 0}),
        bytes({0x00, 0xD8, 0, 0}),
        bytes({0xFF, 0xDF, 0, 0}),
        bytes({0x00, 0xE0, 0, 0}),
        bytes({0xFF, 0xFF, 0x10, 0}),
        bytes({0x00, 0x00, 0x11, 0}),
        bytes({0, 0, 0, 0x80}),
        bytes({'a', 0, 0}),
    };
    for (const std::string& in : utf32Edges) expectAgreementDecoding(peers()[2], in);

    const std::string sjisEdges[] = {
        bytes({0x5C}),
        bytes({0x7E}),
        bytes({0x81, 0x40}),
        bytes({0x81, 0x5C}),
        bytes({0x81, 0x60}),
        bytes({0x87, 0x40}),
        bytes({0x9F, 0xFC}),
        bytes({0xE0, 0x40}),
        bytes({0xEA, 0xA4}),
        bytes({0xED, 0x40}),
        bytes({0xFA, 0x40}),
        bytes({0xFC, 0x4B}),
        bytes({0xA1}),
        bytes({0xDF}),
        bytes({0x81, 0x7F}),
        bytes({0x81, 0x20}),
        bytes({0x81}),
        bytes({0xF0, 0x40}),
    };
    for (const std::string& in : sjisEdges) expectAgreementDecoding(peers()[3], in);

    for (int b = 0x80; b <= 0x9F; ++b) expectAgreementDecoding(peers()[4], bytes({b}));
}

TEST(IconvAgreement, DecodingRandomByteStrings)
{
    std::mt19937 rng(20261221);
    for (const Peer& peer : peers()) {
        for (int i = 0; i < 300; ++i) expectAgreementDecoding(peer, randomBytes(rng, 12));
    }
}

// Where glibc's tables and the Windows ones differ, this platform follows
// glibc (the code pages come from it); these are the known cases. A Windows
// system decodes the Shift-JIS bytes 0x80, 0xA0 and 0xFD-0xFF to U+0080 and
// U+F8F0-U+F8F3, and the five unassigned 1252 bytes to the C1 controls; glibc
// and hence this platform refuse them.
TEST(IconvAgreement, KnownDifferencesFromWindowsTables)
{
    const Peer& sjis = peers()[3];
    for (int b : {0x80, 0xA0, 0xFD, 0xFE, 0xFF}) {
        std::string out;
        EXPECT_FALSE(ours(bytes({b}), sjis.encoding(), Encoding::getUTF16Encoding(), out)) << b;
    }
    const Peer& latin = peers()[4];
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        std::string out;
        EXPECT_FALSE(ours(bytes({b}), latin.encoding(), Encoding::getUTF16Encoding(), out)) << b;
    }
    // The mappings that differ between Shift-JIS tables follow the Windows
    // one in glibc's CP932 too.
    std::string out;
    ASSERT_TRUE(ours(
        bytes({0x81, 0x60, 0x81, 0x5F, 0x87, 0x40}), sjis.encoding(), Encoding::getUTF16Encoding(), out));
    EXPECT_EQ(unitsOf(out), u"\uFF5E\uFF3C\u2460");
}

// UTF-16 to each encoding. iconv refuses a character a code page lacks where
// our code-page encoder substitutes '?' (never a best-fit look-alike).
TEST(IconvAgreement, EncodingRandomUnits)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    for (const Peer& peer : peers()) {
        const bool codePage = peer.name[0] == 'C';
        for (int i = 0; i < 200; ++i) {
            std::u16string text;
            const int length = kind(rng);
            for (int k = 0; k < length; ++k) {
                switch (kind(rng)) {
                case 0:
                    text += static_cast<char16_t>(0xD800 + unit(rng) % 0x400);
                    break;
                case 1:
                    text += static_cast<char16_t>(0xDC00 + unit(rng) % 0x400);
                    break;
                case 2:
                    text += u"\U0001F600";
                    break;
                case 3:
                case 4:
                    text += static_cast<char16_t>(unit(rng) % 0x80);
                    break;
                case 5:
                    text += static_cast<char16_t>(0x3040 + unit(rng) % 0x60);
                    break;
                default:
                    text += static_cast<char16_t>(unit(rng));
                    break;
                }
            }
            const std::string in = bytesOf(text);
            std::string mine, theirs;
            const bool a = ours(in, Encoding::getUTF16Encoding(), peer.encoding(), mine);
            const bool b = iconvConvert(peer.name, "UTF-16LE", in, theirs);
            if (codePage && a && !b) {
                // Only substitution may make us accept what iconv refuses.
                EXPECT_NE(mine.find('?'), std::string::npos) << peer.name << ": " << hex(in);
                continue;
            }
            EXPECT_EQ(a, b) << peer.name << ": " << hex(in);
            if (a && b) {
                EXPECT_EQ(hex(mine), hex(theirs)) << peer.name << ": " << hex(in);
            }
        }
    }
}
