#pragma once

// Expectations for the font tests, made with plain FreeType: one face opened
// from a file and sized with FT_Set_Char_Size, glyphs loaded, kerned,
// emboldened, slanted (with FT_Set_Transform, which is allowed on a face of
// one's own) and stroked directly, without the cache subsystem the engine
// goes through. Whatever FreeType version and font version are installed,
// the engine must agree with this. Character-type free.
//
// Link the CMake target nerova_test_support and include
// "support/FreeTypeOracle.h".
//
//     FreeTypeOracle oracle(DejaVuFonts::sans(), 16);
//     auto glyphs = oracle.placeLine(U"AV", {});
//     EXPECT_EQ(font->getGlyphPlacement('A', nullptr)->glyphPosition.x, glyphs[0].x);

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Nerova::Fixtures {

/// The DejaVu fonts of Debian's fonts-dejavu-core, by path.
namespace DejaVuFonts {
std::string directory();
/// DejaVuSans.ttf: a kerning table.
std::string sans();
/// DejaVuSansMono.ttf: no kerning.
std::string sansMono();
} // namespace DejaVuFonts

/// The Liberation fonts of Debian's fonts-liberation2, by path.
namespace LiberationFonts {
std::string directory();
std::string sans();
std::string monoBold();
} // namespace LiberationFonts

/// A face of bitmap strikes only, no outlines: Debian's fonts-terminus-otb.
namespace BitmapFonts {
std::string terminus();
} // namespace BitmapFonts

/// A TrueType collection of Debian's fonts-wqy-microhei: a proportional face
/// and a monospaced one in one file.
namespace CollectionFonts {
std::string microHei();
} // namespace CollectionFonts

/// A face as fontconfig's own match gives it for a family name, the way
/// `fc-match` matches the name with its pattern syntax escaped (so that
/// "system-ui" is a family, not "system" at size "ui").
struct PeerFontFile {
    std::string path;
    int faceIndex = -1;
    std::string family;
};
PeerFontFile fontconfigMatch(const std::string& name);

/// The index of the face of `family` in the file, -1 when none has it.
int faceIndexOfFamily(const std::string& path, const std::string& family);

struct OracleStyle {
    bool bold = false;
    bool italic = false;
    bool antiAlias = true;
    int edge = 0;
};

/// One glyph of a line, pen starting at 0; images placed where the rendered
/// bitmaps start (left and top as FreeType reports them for each).
struct OracleGlyph {
    unsigned index = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    /// The pen after this glyph.
    int penX = 0;
    /// Top-left of the stroked outline's image (style.edge > 0).
    int outlineX = 0;
    int outlineY = 0;
    /// The top of the glyph as its outline's metrics give it, which the
    /// rendered image need not match.
    int metricsTop = 0;
};

/// A rendered image, rows tightly packed at |pitch| bytes, and where it
/// starts relative to the pen and the baseline (top upwards).
struct OracleImage {
    int width = 0;
    int rows = 0;
    int pitch = 0;
    int pixelMode = 0;
    int left = 0;
    int top = 0;
    std::vector<uint8_t> bytes;
};

class FreeTypeOracle {
public:
    /// Opens the face (of a collection file: the face of that index); ok()
    /// tells whether that worked.
    FreeTypeOracle(const std::string& path, int pixelSize, int faceIndex = 0);
    ~FreeTypeOracle();
    FreeTypeOracle(const FreeTypeOracle&) = delete;
    FreeTypeOracle& operator=(const FreeTypeOracle&) = delete;

    bool ok() const { return m_face != nullptr; }
    bool hasKerning() const;
    std::string familyName() const;
    /// The size's line height in whole pixels.
    int lineHeight() const;
    /// y_ppem x (height + descender) / units per EM, or the ascender for a
    /// face without design units.
    int baseline() const;

    unsigned glyphIndex(char32_t ch) const;
    /// The kerning of a pair in whole pixels (0 without kerning).
    int kerning(unsigned left, unsigned right) const;
    /// Each character placed after the one before, kerned; the pen starts
    /// at 0.
    std::vector<OracleGlyph> placeLine(std::u32string_view text, const OracleStyle& style);
    /// Advances and kerning of the text.
    int textWidth(std::u32string_view text);
    /// The glyph image, or its stroked outline (style.edge > 0).
    OracleImage renderGlyph(char32_t ch, const OracleStyle& style, bool outline);

private:
    /// Loads into the slot as the style renders it; false on an error.
    bool load(unsigned index, const OracleStyle& style);

    void* m_library = nullptr;
    void* m_face = nullptr;
};

} // namespace Nerova::Fixtures
