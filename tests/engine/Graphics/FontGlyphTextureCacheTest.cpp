#include "support/Graphics/FontTestSupport.h"
#include "support/Graphics/MemoryDevice.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Hash.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/Graphics/Bitmap.h>
#include <Nerova/Graphics/FontGlyphTextureCache.h>
#include <Nerova/Graphics/GraphicsManager.h>
#include <Nerova/Graphics/TextLayoutResult.h>
#include <Nerova/Graphics/Texture.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

using namespace Nerova;
using namespace Nerova::Testing;
using Nerova::Fixtures::FreeTypeOracle;
using Nerova::Fixtures::OracleGlyph;
using Nerova::Internal::FontGlyphTextureCache;

namespace {

class GlyphCacheTest : public GraphicsFontTest {
protected:
    // Takes over the reference that the manager's lookup already added, so a cache held only here
    // has a count of 1.
    RefPtr<FontGlyphTextureCache> lookup(const FontSettings& settings)
    {
        return RefPtr<FontGlyphTextureCache>(m_graphics->lookupGlyphTextureCache(settings));
    }

    CacheManager& caches() { return *m_graphics->getGlyphTextureCacheManager(); }
};

/// Two different names of one hash, found by trying random names: the hash
/// is 32 bits, so a few hundred thousand names hold a pair. (Names that
/// differ only in a few neighbouring characters never collide.)
std::pair<String, String> namesOfOneHash()
{
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(17);
    std::unordered_map<uint32_t, std::basic_string<TChar>> seen;
    for (;;) {
        std::basic_string<TChar> name;
        for (int i = 0; i < 10; ++i) {
            name += static_cast<TChar>('a' + random() % 26);
        }
        const uint32_t hash = Hash::calcHash(name.c_str(), static_cast<int>(name.size()));
        auto [found, added] = seen.emplace(hash, name);
        // emplace adds nothing when the hash is known; the pair counts only if the stored name
        // differs, since the same name can be drawn twice.
        if (!added && found->second != name) {
            return {String(found->second.c_str()), String(name.c_str())};
        }
    }
}

} // namespace

TEST_F(GlyphCacheTest, ACacheHoldsAnAtlasOfItsFontsLineHeight)
{
    for (int size : {16, 20}) {
        SCOPED_TRACE(size);
        FreeTypeOracle oracle(Fixtures::DejaVuFonts::sans(), size);
        RefPtr<FontGlyphTextureCache> cache = lookup(makeSettings(sansName(), size));
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->getReferenceCount(), 1);
        EXPECT_EQ(cache->getManager(), m_graphics.get());
        EXPECT_EQ(cache->getGlyphsPerRow(), 46);
        // The atlas is a square of 46 by 46 cells, each as wide and high as a line: a line height
        // of 20 would make 46 * 20 = 920 pixels a side. Its 2116 cells are enough for the 2048
        // slots counted below.
        const int side = 46 * oracle.lineHeight();
        // The cast relies on the fixture's device making textures of this type; it is not checked
        // at run time.
        const auto* texture =
            static_cast<const MemoryDevice::MemoryTexture*>(cache->getTexture()->getDeviceTexture());
        EXPECT_EQ(texture->getSize().width, side);
        EXPECT_EQ(texture->getSize().height, side);
        EXPECT_EQ(texture->getFormat(), 1);
        EXPECT_EQ(texture->getLevels(), 1);
        EXPECT_EQ(cache->getFreeSlots().getCount(), 2048);
        EXPECT_EQ(cache->getFreeSlots().top(), 2047);
        EXPECT_TRUE(cache->getGlyphSlots().empty());
        EXPECT_EQ(wh(cache->getGlyphMaxSize()), std::make_pair(oracle.lineHeight(), oracle.lineHeight()));
        Bitmap* scratch = cache->getScratchBitmap();
        EXPECT_EQ(scratch->getWidth(), oracle.lineHeight());
        EXPECT_EQ(scratch->getFormat(), Bitmap::pixelFormatOfTextureFormat(1));
        // Held by the cache and by its layout engine; the lookup's own
        // reference is gone.
        EXPECT_EQ(cache->getFont(), cache->getLayoutEngine().getFont());
        EXPECT_EQ(cache->getFont()->getReferenceCount(), 2);
        EXPECT_EQ(cache->getFont()->getSize(), size);
        EXPECT_EQ(cache->getFont()->getContext(), m_graphics->getFreeTypeContext());
    }
}

TEST_F(GlyphCacheTest, EqualSettingsShareOneCacheAndAReleasedCacheRevives)
{
    const FontSettings settings = makeSettings(sansName(), 16);
    // Raw pointers, so that the two references can be given back by hand and the count seen after
    // each release.
    FontGlyphTextureCache* first = m_graphics->lookupGlyphTextureCache(settings);
    FontGlyphTextureCache* second = m_graphics->lookupGlyphTextureCache(settings);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->getReferenceCount(), 2);
    EXPECT_EQ(m_device->getCreatedCount(), 1);
    EXPECT_EQ(caches().getInUseCount(), 1);
    EXPECT_EQ(second->release(), 1);
    EXPECT_EQ(first->release(), 0);
    // Kept, not deleted: its atlas is still alive.
    EXPECT_EQ(caches().getInUseCount(), 0);
    EXPECT_EQ(caches().getStoredCount(), 1);
    EXPECT_EQ(m_device->getLiveCount(), 1);
    // The lookup takes the stored cache out again: same object, count back at 1, and still one
    // texture created.
    RefPtr<FontGlyphTextureCache> revived = lookup(settings);
    EXPECT_EQ(revived.get(), first);
    EXPECT_EQ(revived->getReferenceCount(), 1);
    EXPECT_EQ(caches().getStoredCount(), 0);
    EXPECT_EQ(m_device->getCreatedCount(), 1);
    // Hits count as lookups too: two at the start and the revival.
    EXPECT_EQ(m_graphics->getGlyphTextureCacheLookupCount(), 3);
}

TEST_F(GlyphCacheTest, OnlyEqualSettingsShareACache)
{
    // Sizes and edges equal modulo 256, names of one hash, each style flag:
    // every one of them needs its own font, so its own cache.
    const auto [name, sameHash] = namesOfOneHash();
    ASSERT_NE(name, sameHash);
    const FontSettings base = makeSettings(sansName(), 20, 1);
    struct Case {
        const char* label;
        FontSettings settings;
        FontSettings other;
    };
    FontSettings bigger = base;
    // 276 and 20 share their low eight bits, as do 257 and 1, so a key that kept a single byte of
    // either would take the two settings for equal.
    bigger.size = 20 + 256;
    FontSettings widerEdge = base;
    widerEdge.edgeSize = 1 + 256;
    FontSettings bold = base;
    bold.bold = true;
    FontSettings italic = base;
    italic.italic = true;
    FontSettings mono = base;
    mono.antiAlias = false;
    const Case cases[] = {
        {"size modulo 256", base, bigger},
        {"edge modulo 256", base, widerEdge},
        {"names of one hash", makeSettings(name.getCStr(), 16), makeSettings(sameHash.getCStr(), 16)},
        {"bold", base, bold},
        {"italic", base, italic},
        {"antialias", base, mono},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(FontGlyphTextureCache::makeLookupKey(c.settings) ==
            FontGlyphTextureCache::makeLookupKey(c.other));
        // A copy of the settings must give an equal key, so the key may depend on values but not
        // on where they are stored.
        EXPECT_TRUE(FontGlyphTextureCache::makeLookupKey(c.settings) ==
            FontGlyphTextureCache::makeLookupKey(FontSettings(c.settings)));
    }
    // Through the cache: the two edges get fonts of their own.
    RefPtr<FontGlyphTextureCache> a = lookup(base);
    RefPtr<FontGlyphTextureCache> b = lookup(widerEdge);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->getFont()->getEdgeSize(), 1);
    EXPECT_EQ(b->getFont()->getEdgeSize(), 257);
}

TEST_F(GlyphCacheTest, AFailedConstructionRegistersNothing)
{
    // A line height whose atlas would pass the cap, and a device that makes
    // no texture.
    EXPECT_THROW(lookup(makeSettings(sansName(), 400)), ArgumentException);
    // Still zero: the size is refused before the device has made a texture.
    EXPECT_EQ(m_device->getCreatedCount(), 0);
    // One refusal, used up by the next lookup; the one after it fails because its font file does
    // not exist.
    m_device->refuseNextTextures(1);
    EXPECT_THROW(lookup(makeSettings(sansName(), 16)), InvalidOperationException);
    EXPECT_THROW(lookup(makeSettings(NR_T("/nonexistent/font.ttf"), 16)), InvalidOperationException);
    EXPECT_EQ(caches().getInUseCount(), 0);
    EXPECT_EQ(caches().getStoredCount(), 0);
    // The same settings work once the device does.
    EXPECT_TRUE(lookup(makeSettings(sansName(), 16)));
}

TEST_F(GlyphCacheTest, MeasuresTextWithItsFontEndToEnd)
{
    struct Case {
        const TChar* name;
        std::string path;
        int size;
    };
    const Case cases[] = {
        {sansName(), Fixtures::DejaVuFonts::sans(), 16},
        {sansName(), Fixtures::DejaVuFonts::sans(), 20},
        {monoName(), Fixtures::DejaVuFonts::sansMono(), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.size);
        FreeTypeOracle oracle(c.path, c.size);
        RefPtr<FontGlyphTextureCache> cache = lookup(makeSettings(c.name, c.size));
        // Used for both measurements. The second count of 4 shows that measure replaces the
        // earlier glyphs, since adding to them would give 6, and that the line break yields no
        // glyph.
        TextLayoutResult result;
        cache->measure(u32(U"AV"), 2, &result);
        const auto av = oracle.placeLine(U"AV", {});
        ASSERT_EQ(result.glyphs.getCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(result.glyphs[i].glyphPosition, (Point{av[i].x, av[i].y}));
            EXPECT_EQ(wh(result.glyphs[i].bitmapSize), std::make_pair(av[i].width, av[i].height));
        }
        EXPECT_EQ(wh(result.size), std::make_pair(oracle.textWidth(U"AV"), oracle.lineHeight()));

        // Two lines: the second one line height down, the pen restarted.
        cache->measure(u32(U"AV\nTo"), 5, &result);
        const auto to = oracle.placeLine(U"To", {});
        ASSERT_EQ(result.glyphs.getCount(), 4);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(result.glyphs[2 + i].character, static_cast<UTF32>(U"To"[i]));
            EXPECT_EQ(result.glyphs[2 + i].glyphPosition, (Point{to[i].x, oracle.lineHeight() + to[i].y}));
        }
        // The widest line sets the width, and each line adds one line height.
        EXPECT_EQ(wh(result.size),
            std::make_pair(
                std::max(oracle.textWidth(U"AV"), oracle.textWidth(U"To")), 2 * oracle.lineHeight()));
    }
}

TEST_F(GlyphCacheTest, GlyphsTallerThanTheLineLeaveTheLinesEvenlySpaced)
{
    // Marks and stacked accents whose images are taller than the font's
    // line height: each reaches out of its line, and every line still lies
    // one line height below the one before.
    const std::string path = Fixtures::LiberationFonts::sans();
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path << " (Debian's fonts-liberation2)";
    m_graphics->getFreeTypeContext()->registerFontFile(NR_T("Test Liberation Sans"), toEngineText(path));
    const int size = 18;
    FreeTypeOracle oracle(path, size);
    ASSERT_TRUE(oracle.ok());
    const int lineHeight = oracle.lineHeight();
    std::u32string tall;
    for (char32_t ch : {U'\u05C0', U'\u1E08', U'\u1E1C', U'\u0489'}) {
        const char32_t single[] = {ch, 0};
        const auto placed = oracle.placeLine(single, {});
        if (oracle.glyphIndex(ch) != 0 && placed.size() == 1 && placed[0].height > lineHeight) {
            tall += ch;
        }
    }
    ASSERT_FALSE(tall.empty()) << "no glyph of the font is taller than its line";
    RefPtr<FontGlyphTextureCache> cache = lookup(makeSettings(NR_T("Test Liberation Sans"), size));
    for (char32_t ch : tall) {
        SCOPED_TRACE(static_cast<int>(ch));
        const std::u32string text = std::u32string(U"H") + ch + U"\nH" + ch + U"\nH";
        TextLayoutResult result;
        cache->measure(u32(text.c_str()), static_cast<int>(text.size()), &result);
        const auto line = oracle.placeLine(std::u32string(U"H") + ch, {});
        ASSERT_EQ(result.glyphs.getCount(), 5);
        for (int i = 0; i < 5; ++i) {
            const int row = i / 2;
            const OracleGlyph& expected = line[i % 2];
            EXPECT_EQ(result.glyphs[i].glyphPosition, (Point{expected.x, row * lineHeight + expected.y}))
                << i;
        }
        EXPECT_EQ(result.size.height, 3 * lineHeight);
    }
}

TEST_F(GlyphCacheTest, ACacheReportsTheBytesItKeepsAlive)
{
    // The atlas image and the scratch bitmap, four bytes a pixel, counted
    // from the font's line height.
    for (int size : {16, 20}) {
        SCOPED_TRACE(size);
        const int lineHeight = FreeTypeOracle(Fixtures::DejaVuFonts::sans(), size).lineHeight();
        RefPtr<FontGlyphTextureCache> cache = lookup(makeSettings(sansName(), size));
        const int side = 46 * lineHeight;
        const int64_t expected = int64_t{4} * side * side + int64_t{4} * lineHeight * lineHeight;
        EXPECT_EQ(cache->getCacheRegistration().getMemorySize(), expected);
        EXPECT_EQ(static_cast<int64_t>(cache->getTexture()->getBitmap()->getData().getSize()),
            int64_t{4} * side * side);
    }
}

TEST_F(GlyphCacheTest, ReleasedCachesStayWithinTheMemoryBound)
{
    // Large fonts, whose atlases take tens of megabytes each: the store
    // keeps the newest released caches whose bytes fit the bound, deletes
    // the older ones, and deletes at once a cache larger than the bound.
    const int64_t bound = GraphicsManager::KeptGlyphTextureMemory;
    EXPECT_EQ(bound, 64 * 1024 * 1024);
    std::vector<int64_t> released;
    int64_t total = 0;
    for (int size : {44, 48, 52, 56}) {
        SCOPED_TRACE(size);
        FontGlyphTextureCache* cache = m_graphics->lookupGlyphTextureCache(makeSettings(sansName(), size));
        const int64_t bytes = cache->getCacheRegistration().getMemorySize();
        ASSERT_LT(bytes, bound);
        ASSERT_GT(bytes, bound / 4);
        EXPECT_EQ(cache->release(), 0);
        released.push_back(bytes);
        total += bytes;
        // The newest caches whose bytes fit, oldest dropped first.
        int64_t kept = 0;
        int keptCount = 0;
        for (auto newest = released.rbegin(); newest != released.rend() && kept + *newest <= bound;
             ++newest) {
            kept += *newest;
            ++keptCount;
        }
        EXPECT_EQ(caches().getStoredCount(), keptCount);
        EXPECT_EQ(static_cast<int64_t>(caches().getStoredMemory()), kept);
        EXPECT_LE(caches().getStoredMemory(), static_cast<uint64_t>(bound));
        EXPECT_EQ(m_device->getLiveCount(), keptCount);
    }
    EXPECT_GT(total, bound) << "the caches must not all fit";
    EXPECT_LT(caches().getStoredCount(), 4);

    // One cache alone above the bound is not kept at all.
    RefPtr<FontGlyphTextureCache> huge = lookup(makeSettings(sansName(), 80));
    ASSERT_GT(huge->getCacheRegistration().getMemorySize(), bound);
    const int storedBefore = caches().getStoredCount();
    const int liveBefore = m_device->getLiveCount();
    huge.reset();
    EXPECT_EQ(caches().getStoredCount(), storedBefore);
    EXPECT_EQ(m_device->getLiveCount(), liveBefore - 1);
    // Looked up again, it is made anew.
    const int created = m_device->getCreatedCount();
    EXPECT_TRUE(lookup(makeSettings(sansName(), 80)));
    EXPECT_EQ(m_device->getCreatedCount(), created + 1);
}

TEST_F(GlyphCacheTest, CachesStillHeldOutliveTheirManagerSafely)
{
    // A document may hold a cache past the graphics manager: the cache keeps
    // the cache manager alive and frees its font and texture at its release.
    RefPtr<FontGlyphTextureCache> held = lookup(makeSettings(sansName(), 16));
    // The temporary gives its reference back at the end of the statement, so this cache is stored
    // while the 16 pixel one stays in use.
    lookup(makeSettings(sansName(), 20));
    EXPECT_EQ(caches().getStoredCount(), 1);
    m_graphics.reset();
    // The stored cache's texture went with the manager; the one left belongs to the cache still
    // held.
    EXPECT_EQ(m_device->getLiveCount(), 1);
    held.reset();
    EXPECT_EQ(m_device->getLiveCount(), 0);
}
