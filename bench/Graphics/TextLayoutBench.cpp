// Text layout cost: a 1,000-character paragraph laid out through a glyph
// cache whose glyphs are all loaded already, and the first placement of a
// glyph on a freshly refreshed font; each next to plain FreeType doing the
// same loads (character index, kerning, one glyph load per character) on a
// face of its own.
#include "Support/InterleavedMain.h"
#include "support/FreeTypeOracle.h"
#include "support/Graphics/MemoryDevice.h"

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/FontGlyphTextureCache.h>
#include <Nerova/Graphics/FontSettings.h>
#include <Nerova/Graphics/FreeTypeContext.h>
#include <Nerova/Graphics/FreeTypeFont.h>
#include <Nerova/Graphics/GraphicsManager.h>
#include <Nerova/Graphics/TextLayoutResult.h>

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

using namespace Nerova;

namespace {

// Two pairs of benchmarks use the same font file and pixel size, so the library and plain FreeType
// do comparable work. In the paragraph pair the cache is filled before timing starts, while the
// plain version loads and renders a glyph for each character in every iteration. In the
// first-glyph pair a new font or face is made for each iteration with the timer paused, so setting
// it up and freeing it stay out of the result.
constexpr int kPixelSize = 16;
// Just a lookup name: the font file is registered under it and benchSettings asks for it, so both
// must use the same constant. It differs from the name of the font in the file.
const TChar* const kFontName = NR_T("Bench Sans");

// Appends whole sentences until the text is long enough, then cuts the excess. The sentence has 76
// characters, so a length of 1000 takes 14 copies, 1064 characters, and drops the last 64.
std::u32string paragraph(size_t length)
{
    // Pairs such as AV, To and Wa are commonly kerned, which gives the kerning step real work.
    const std::u32string sentence =
        U"The AVATAR Tower stood over Wayfarer's Village; \"To arms!\" cried the guard. ";
    std::u32string text;
    while (text.size() < length) {
        text += sentence;
    }
    text.resize(length);
    return text;
}

String fontPath()
{
    String path;
    path.assignFromNarrow(Fixtures::DejaVuFonts::sans().c_str());
    return path;
}

FontSettings benchSettings()
{
    FontSettings settings;
    settings.name = kFontName;
    settings.size = kPixelSize;
    settings.antiAlias = true;
    return settings;
}

void BM_LayoutParagraphWarmCache(benchmark::State& state)
{
    RefPtr<Testing::MemoryDevice> device(new Testing::MemoryDevice());
    RefPtr<GraphicsManager> manager(new GraphicsManager(device.get()));
    manager->getFreeTypeContext()->registerFontFile(kFontName, fontPath());
    RefPtr<Internal::FontGlyphTextureCache> cache(manager->lookupGlyphTextureCache(benchSettings()));
    const std::u32string text = paragraph(static_cast<size_t>(state.range(0)));
    const auto* units = reinterpret_cast<const UTF32*>(text.data());
    TextLayoutResult result;
    // An untimed first pass loads the glyphs this text needs; without it the first timed iteration
    // would pay for them.
    cache->measure(units, static_cast<int>(text.size()), &result);
    for (auto _ : state) {
        cache->measure(units, static_cast<int>(text.size()), &result);
        benchmark::DoNotOptimize(result.size.width);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LayoutParagraphWarmCache)->Arg(1000);

void BM_LayoutParagraphPlainFreeType(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, Fixtures::DejaVuFonts::sans().c_str(), 0, &face) != 0) {
        state.SkipWithError("no DejaVu Sans");
        FT_Done_FreeType(library);
        return;
    }
    // The size is in 1/64 point, and at 72 dpi a point is a pixel: 16 * 64 = 1024 gives 16 pixels.
    // A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, kPixelSize * 64, 72, 72);
    const std::u32string text = paragraph(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        long pen = 0;
        FT_UInt previous = 0;
        for (char32_t ch : text) {
            const FT_UInt index = FT_Get_Char_Index(face, ch);
            // Index 0 is the missing glyph, which has no kerning pairs. As the starting value of
            // previous it also skips the first character, which has no left neighbour.
            if (previous != 0 && index != 0) {
                FT_Vector kerning{0, 0};
                FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning);
                // Default kerning is already rounded to whole pixels in 1/64 units, so the shift
                // loses nothing: -64 becomes -1.
                pen += kerning.x >> 6;
            }
            FT_Load_Glyph(face, index, FT_LOAD_RENDER);
            // Each load overwrites the face's single glyph slot, so the advance has to be read
            // before the next character is loaded.
            pen += face->glyph->advance.x >> 6;
            previous = index;
        }
        benchmark::DoNotOptimize(pen);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_LayoutParagraphPlainFreeType)->Arg(1000);

void BM_FirstGlyphPlacement(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto* context = new FreeTypeContext();
        context->registerFontFile(kFontName, fontPath());
        RefPtr<FreeTypeFont> font(static_cast<FreeTypeFont*>(benchSettings().createFont(context)));
        // Gives up this function's own reference, so nothing here keeps the context beyond the
        // font that was made from it.
        context->release();
        // Asking for the line height while the timer is stopped gets the font refreshed first,
        // leaving the glyph's own cost to the timed call.
        font->getLineHeight();
        state.ResumeTiming();
        benchmark::DoNotOptimize(font->getGlyphPlacement(U'A', nullptr)->penX);
        state.PauseTiming();
        font.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstGlyphPlacement);

void BM_FirstGlyphLoadPlainFreeType(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        state.PauseTiming();
        FT_Face face = nullptr;
        if (FT_New_Face(library, Fixtures::DejaVuFonts::sans().c_str(), 0, &face) != 0) {
            state.SkipWithError("no DejaVu Sans");
            // Leaves the loop but not the function, so the library is still freed below.
            break;
        }
        FT_Set_Char_Size(face, 0, kPixelSize * 64, 72, 72);
        state.ResumeTiming();
        // The index lookup is timed as well, because getGlyphPlacement also starts from a
        // character.
        FT_Load_Glyph(face, FT_Get_Char_Index(face, U'A'), FT_LOAD_RENDER);
        benchmark::DoNotOptimize(face->glyph->advance.x);
        state.PauseTiming();
        FT_Done_Face(face);
        state.ResumeTiming();
    }
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FirstGlyphLoadPlainFreeType);

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
