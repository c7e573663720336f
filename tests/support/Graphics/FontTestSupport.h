#pragma once

// What the font, glyph-cache and document tests share: a FreeType context
// that knows the DejaVu fonts by name (the files named by path, so the test
// reads exactly those files), fonts made through FontSettings, a graphics
// manager on the memory device, and the plain FreeType oracle the
// expectations come from.

#include "support/FreeTypeOracle.h"
#include "support/Graphics/MemoryDevice.h"

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/String.h>
#include <Nerova/Graphics/FontSettings.h>
#include <Nerova/Graphics/FreeTypeContext.h>
#include <Nerova/Graphics/FreeTypeFont.h>
#include <Nerova/Graphics/GraphicsManager.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace Nerova::Testing {

/// UTF-32 literals as the engine's units.
inline const UTF32* u32(const char32_t* text) { return reinterpret_cast<const UTF32*>(text); }

/// Sizes compare and print as (width, height).
inline std::pair<int, int> wh(const Size& size) { return {size.width, size.height}; }

inline String toEngineText(const std::string& utf8)
{
    String text;
    text.assignFromNarrow(utf8.c_str());
    return text;
}

/// The registered names of the two test fonts.
inline const TChar* sansName() { return NR_T("Test Sans"); }
inline const TChar* monoName() { return NR_T("Test Sans Mono"); }

/// The two fonts with their files, for tables of cases.
struct TestFace {
    const char* label;
    const TChar* name;
    std::string path;
};

inline std::vector<TestFace> testFaces()
{
    return {{"DejaVuSans", sansName(), Fixtures::DejaVuFonts::sans()},
        {"DejaVuSansMono", monoName(), Fixtures::DejaVuFonts::sansMono()}};
}

inline void registerTestFonts(FreeTypeContext& context)
{
    for (const TestFace& face : testFaces()) {
        context.registerFontFile(face.name, toEngineText(face.path));
    }
}

inline FontSettings makeSettings(
    const TChar* name, int size, int edge = 0, bool bold = false, bool italic = false, bool antiAlias = true)
{
    FontSettings settings;
    settings.name = name;
    settings.size = size;
    settings.edgeSize = edge;
    settings.bold = bold;
    settings.italic = italic;
    settings.antiAlias = antiAlias;
    return settings;
}

inline RefPtr<FreeTypeFont> makeFont(FreeTypeContext* context, const FontSettings& settings)
{
    return RefPtr<FreeTypeFont>(static_cast<FreeTypeFont*>(settings.createFont(context)));
}

/// A context with the test fonts registered; the test fonts must be there.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const TestFace& face : testFaces()) {
            ASSERT_EQ(access(face.path.c_str(), R_OK), 0) << face.path << " (Debian's fonts-dejavu-core)";
        }
        m_context.reset(new FreeTypeContext());
        registerTestFonts(*m_context);
    }

    FreeTypeContext* context() { return m_context.get(); }

    RefPtr<FreeTypeContext> m_context;
};

/// A graphics manager on a memory device, its context knowing the test
/// fonts too.
class GraphicsFontTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_device.reset(new MemoryDevice());
        m_graphics.reset(new GraphicsManager(m_device.get()));
        registerTestFonts(*m_graphics->getFreeTypeContext());
    }

    RefPtr<MemoryDevice> m_device;
    RefPtr<GraphicsManager> m_graphics;
};

} // namespace Nerova::Testing
