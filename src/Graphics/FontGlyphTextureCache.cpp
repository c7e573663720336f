/*
 * Sets up the glyph atlas of one font and measures text with that font. The constructor sizes a
 * square texture from the line height, lists every slot as free and reports the memory held, while
 * measuring goes through the layout engine alone. The lookup key turns font settings into text, so
 * equal settings give equal keys.
 */
#include <Nerova/Graphics/FontGlyphTextureCache.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Graphics/Bitmap.h>
#include <Nerova/Graphics/Font.h>
#include <Nerova/Graphics/FontSettings.h>
#include <Nerova/Graphics/Texture.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Nerova::Internal {

namespace {

/// Style flags of the lookup key.
constexpr int KeyBold = 1;
constexpr int KeyItalic = 2;
constexpr int KeyAntiAlias = 4;

} // namespace

// Truncating the root plus one gives a grid with at least GlyphSlotCount cells: 200 slots would
// give 15 per row, so 225 cells.
FontGlyphTextureCache::FontGlyphTextureCache(GraphicsManager* manager, Font* font) :
    m_manager(manager), m_font(font, true),
    m_glyphsPerRow(static_cast<int32_t>(std::sqrt(static_cast<double>(GlyphSlotCount)) + 1.0))
{
    m_layoutEngine.setFont(font);
    // In size_t: a large line height must be refused, not wrapped.
    const size_t side = static_cast<size_t>(m_font->getLineHeight()) * static_cast<size_t>(m_glyphsPerRow);
    if (side > static_cast<size_t>(MaxAtlasSide)) {
        // The message prints an int, so the reported width is capped at 0x7FFFFFFF.
        NR_THROW(ArgumentException,
            "the glyph atlas of line height %d would be %d pixels wide (at most %d)\n",
            m_font->getLineHeight(), static_cast<int>(side > 0x7FFFFFFF ? 0x7FFFFFFF : side), MaxAtlasSide);
    }
    const int32_t atlasSide = static_cast<int32_t>(side);
    m_texture.reset(Texture::create(Size{atlasSide, atlasSide}, AtlasTextureFormat, 1, manager));
    for (int slot = 0; slot < GlyphSlotCount; ++slot) {
        m_freeSlots.push(slot);
    }
    m_glyphMaxSize = m_font->getGlyphMaxSize();
    // The scratch bitmap takes its pixel format from the atlas, so the texture has to exist first.
    m_scratchBitmap.reset(new (MemoryFlag::Engine)
            Bitmap(m_glyphMaxSize, Bitmap::pixelFormatOfTextureFormat(m_texture->getFormat()), false));
    // What a released cache keeps alive counts against the bound of its
    // store: the atlas's memory-side image and the scratch bitmap.
    const size_t bytes = m_texture->getBitmap()->getData().getSize() + m_scratchBitmap->getData().getSize();
    m_registration.setMemorySize(static_cast<int32_t>(std::min<size_t>(bytes, INT32_MAX)));
}

FontGlyphTextureCache::~FontGlyphTextureCache() = default;

CacheLookupKey FontGlyphTextureCache::makeLookupKey(const FontSettings& settings)
{
    const int flags = (settings.bold ? KeyBold : 0) | (settings.italic ? KeyItalic : 0) |
        (settings.antiAlias ? KeyAntiAlias : 0);
    // The name goes last, so a comma inside it cannot be mistaken for a separator: size 20, no
    // edge, bold and anti-aliased gives 20,0,5, before the name.
    String text = String::format(NR_T("%d,%d,%d,"), settings.size, settings.edgeSize, flags);
    text.append(settings.name);
    return CacheLookupKey(text);
}

void FontGlyphTextureCache::measure(const UTF32* text, int length, TextLayoutResult* result)
{
    m_layoutEngine.layout(text, length, result);
}

} // namespace Nerova::Internal
