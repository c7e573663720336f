// How family names become faces: the face of a collection file that holds
// the family, and the names the system's font configuration substitutes.
// Expectations come from fontconfig's own match and from plain FreeType on
// the file it names, whatever fonts and versions are installed.
#include "support/Graphics/FontTestSupport.h"

#include <Nerova/Base/Exception.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Nerova;
using namespace Nerova::Testing;
using Nerova::Fixtures::FreeTypeOracle;
using Nerova::Fixtures::PeerFontFile;

namespace {

class FontNameTest : public ::testing::Test {
protected:
    void SetUp() override { m_context.reset(new FreeTypeContext()); }

    FreeTypeContext::FontFile resolve(const std::string& name)
    {
        FreeTypeContext::FontFile file;
        EXPECT_TRUE(m_context->resolveFontFile(toEngineText(name), file)) << name;
        return file;
    }

    RefPtr<FreeTypeFont> font(const std::string& name, int size)
    {
        return makeFont(m_context.get(), makeSettings(toEngineText(name).getCStr(), size));
    }

    RefPtr<FreeTypeContext> m_context;
};

/// Other spellings of a family that fontconfig takes for the family itself:
/// its matching ignores case and blanks.
std::vector<std::string> otherSpellings(const std::string& family)
{
    std::string withoutBlanks = family;
    withoutBlanks.erase(std::remove(withoutBlanks.begin(), withoutBlanks.end(), ' '), withoutBlanks.end());
    std::string upper = family;
    std::string lowerWithoutBlanks = withoutBlanks;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (char& c : lowerWithoutBlanks) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string doubledBlanks;
    for (char c : family) {
        doubledBlanks += c;
        if (c == ' ') {
            doubledBlanks += ' ';
        }
    }
    return {withoutBlanks, upper, lowerWithoutBlanks, doubledBlanks, " " + family + " "};
}

// Latin, digits and CJK: the two faces of the collection differ in width.
const std::u32string kMixedText = U"Hello, \u4E16\u754C 123";

} // namespace

TEST_F(FontNameTest, AFamilyInACollectionOpensItsOwnFace)
{
    const std::string path = Fixtures::CollectionFonts::microHei();
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path << " (Debian's fonts-wqy-microhei)";
    struct Case {
        const char* family;
        bool firstFace;
    };
    const Case cases[] = {{"WenQuanYi Micro Hei", true}, {"WenQuanYi Micro Hei Mono", false}};
    int widths[2] = {};
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const int index = Fixtures::faceIndexOfFamily(path, c.family);
        ASSERT_GE(index, 0);
        EXPECT_EQ(index == 0, c.firstFace);
        const PeerFontFile peer = Fixtures::fontconfigMatch(c.family);
        EXPECT_EQ(peer.path, path);
        EXPECT_EQ(peer.faceIndex, index);

        const FreeTypeContext::FontFile file = resolve(c.family);
        EXPECT_EQ(file.path, path);
        EXPECT_EQ(file.faceIndex, index);

        FreeTypeOracle oracle(path, 16, index);
        ASSERT_TRUE(oracle.ok());
        EXPECT_EQ(oracle.familyName(), c.family);
        RefPtr<FreeTypeFont> measured = font(c.family, 16);
        const Size size = measured->getTextSize(u32(kMixedText.c_str()), static_cast<int>(kMixedText.size()));
        EXPECT_EQ(wh(size), std::make_pair(oracle.textWidth(kMixedText), oracle.lineHeight()));
        widths[row++] = size.width;
    }
    EXPECT_NE(widths[0], widths[1]) << "the faces must be told apart by the text";
}

TEST_F(FontNameTest, NamesTheConfigurationSubstitutesResolveAsFontconfigMatchesThem)
{
    // Metric aliases and generic names: what the configuration maps them to
    // is the face, as fc-match shows it.
    const char* names[] = {
        "Arial", "Helvetica", "Times New Roman", "Courier New", "sans-serif", "serif", "monospace"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const PeerFontFile peer = Fixtures::fontconfigMatch(name);
        ASSERT_FALSE(peer.path.empty());
        const FreeTypeContext::FontFile file = resolve(name);
        EXPECT_EQ(file.path, peer.path);
        EXPECT_EQ(file.faceIndex, peer.faceIndex);

        FreeTypeOracle oracle(peer.path, 18, peer.faceIndex);
        ASSERT_TRUE(oracle.ok());
        RefPtr<FreeTypeFont> measured = font(name, 18);
        EXPECT_EQ(measured->getLineHeight(), oracle.lineHeight());
        EXPECT_EQ(wh(measured->getTextSize(u32(U"Hamburgefonstiv"), 15)),
            std::make_pair(oracle.textWidth(U"Hamburgefonstiv"), oracle.lineHeight()));
    }
}

TEST_F(FontNameTest, ArialIsTheMetricCompatibleLiberationSans)
{
    // Debian's configuration maps Arial to Liberation Sans (installed by the
    // set-up script); where a real Arial is installed, that is the match.
    const std::string path = Fixtures::LiberationFonts::sans();
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path << " (Debian's fonts-liberation2)";
    const PeerFontFile peer = Fixtures::fontconfigMatch("Arial");
    if (peer.family == "Arial") {
        GTEST_SKIP() << "a font of the family Arial is installed: " << peer.path;
    }
    ASSERT_EQ(peer.family, "Liberation Sans");
    const FreeTypeContext::FontFile file = resolve("Arial");
    EXPECT_EQ(file.path, peer.path);
    FreeTypeOracle oracle(peer.path, 13, peer.faceIndex);
    ASSERT_TRUE(oracle.ok());
    EXPECT_EQ(oracle.familyName(), "Liberation Sans");
    EXPECT_EQ(font("Arial", 13)->getTextSize(u32(U"Arial"), 5).width, oracle.textWidth(U"Arial"));
}

TEST_F(FontNameTest, ANameOnlyTheDefaultFontMatchesIsRefused)
{
    // fontconfig proposes its default font for any name; the name is then
    // taken as a path, which opens nothing.
    const std::string name = "Nerova Unknown Family 7";
    const PeerFontFile peer = Fixtures::fontconfigMatch(name);
    ASSERT_FALSE(peer.path.empty()) << "fontconfig always proposes a font";
    ASSERT_NE(peer.family, name);
    const FreeTypeContext::FontFile file = resolve(name);
    EXPECT_NE(file.path, peer.path);
    EXPECT_EQ(file.path.find(name), file.path.size() - name.size()) << file.path;
    RefPtr<FreeTypeFont> unknown = font(name, 16);
    EXPECT_THROW(unknown->getLineHeight(), InvalidOperationException);
    EXPECT_EQ(m_context->getOpenedFaceCount(), 0);
}

TEST_F(FontNameTest, AFamilySpeltWithOtherCaseOrBlanksIsThatFamily)
{
    // The system's default family is no exception: "DejaVuSans" is DejaVu
    // Sans to fontconfig also where DejaVu Sans is what any unknown name
    // gets.
    const PeerFontFile defaultFace = Fixtures::fontconfigMatch("");
    ASSERT_FALSE(defaultFace.family.empty()) << "fontconfig has no default font";
    for (const std::string& family :
        {defaultFace.family, std::string("DejaVu Sans Mono"), std::string("Liberation Sans")}) {
        const PeerFontFile peer = Fixtures::fontconfigMatch(family);
        if (peer.family != family) {
            continue;
        }
        const FreeTypeContext::FontFile expected = resolve(family);
        ASSERT_EQ(expected.path, peer.path) << family;
        FreeTypeOracle oracle(peer.path, 15, peer.faceIndex);
        ASSERT_TRUE(oracle.ok());
        for (const std::string& spelling : otherSpellings(family)) {
            SCOPED_TRACE("'" + spelling + "'");
            const PeerFontFile spelt = Fixtures::fontconfigMatch(spelling);
            ASSERT_EQ(spelt.path, peer.path) << "fontconfig itself takes it for " << family;
            ASSERT_EQ(spelt.faceIndex, peer.faceIndex);
            const FreeTypeContext::FontFile file = resolve(spelling);
            EXPECT_EQ(file.path, expected.path);
            EXPECT_EQ(file.faceIndex, expected.faceIndex);
            EXPECT_EQ(font(spelling, 15)->getTextSize(u32(U"Quiz"), 4).width, oracle.textWidth(U"Quiz"));
        }
    }
}
