// The glyph atlas of one font configuration: a square texture of 2048 glyph
// slots, 46 to a row, each as large as the font's biggest glyph cell, with
// the bookkeeping of which character sits where, and the layout engine that
// measures text in that font. Caches are shared through the graphics
// manager's CacheManager: every document with the same font settings uses
// the same one, and one released by its last holder is kept for a while so
// the next lookup of its settings revives it. It reports the bytes of its
// atlas image and scratch bitmap to that cache, which keeps released caches
// within a memory bound.
//
// Putting glyph images into slots is left to the renderer; the cache holds
// the free-slot stack (slot 2047 on top), the character-to-slot map and a
// scratch bitmap of one cell for it.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/Stack.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheRegistration.h>
#include <Nerova/Cache/ICacheObject.h>
#include <Nerova/Graphics/Size.h>
#include <Nerova/Graphics/TextLayoutEngine.h>
#include <Nerova/Text/UnicodeUtils.h>

#include <cstdint>
#include <map>

namespace Nerova {

class Bitmap;
class Font;
class GraphicsManager;
class Texture;
struct FontSettings;
struct TextLayoutResult;

namespace Internal {

class FontGlyphTextureCache : public RefObject, public ICacheObject {
public:
    static constexpr int GlyphSlotCount = 2048;
    /// The device texture format of the atlas: four bytes a pixel.
    static constexpr int AtlasTextureFormat = 1;
    /// The largest atlas side: 8192 x 8192 x 4 bytes is 256 MiB already.
    /// Fonts whose line height needs more (above 178 pixels) are refused.
    static constexpr int32_t MaxAtlasSide = 8192;

    /// Takes a reference to the font (and one more for its layout engine)
    /// and makes the atlas on the manager's device. ArgumentException when
    /// the atlas would be larger than MaxAtlasSide; a device that makes no
    /// texture raises InvalidOperationException.
    FontGlyphTextureCache(GraphicsManager* manager, Font* font);
    ~FontGlyphTextureCache() override;

    /// The key a cache of these settings is found by: the whole name and
    /// the size, edge size and style flags at full width, so only equal
    /// settings share a cache.
    static CacheLookupKey makeLookupKey(const FontSettings& settings);

    /// Lays the text out with the cache's font into `result`.
    void measure(const UTF32* text, int length, TextLayoutResult* result);

    GraphicsManager* getManager() const { return m_manager; }
    Font* getFont() const { return m_font.get(); }
    Texture* getTexture() const { return m_texture.get(); }
    int32_t getGlyphsPerRow() const { return m_glyphsPerRow; }
    const Size& getGlyphMaxSize() const { return m_glyphMaxSize; }
    Stack<int>& getFreeSlots() { return m_freeSlots; }
    std::map<UTF32, int32_t>& getGlyphSlots() { return m_glyphSlots; }
    Bitmap* getScratchBitmap() const { return m_scratchBitmap.get(); }
    TextLayoutEngine& getLayoutEngine() { return m_layoutEngine; }

    // One count for both bases, kept by the cache registration: the last
    // release of a registered cache hands it to its CacheManager.
    CacheRegistration& getCacheRegistration() override { return m_registration; }
    int32_t getReferenceCount() const override { return m_registration.getReferenceCount(); }
    int32_t addRef() override { return m_registration.addRef(); }
    int32_t release() override { return m_registration.release(*this); }

private:
    // Destroyed in reverse: the layout engine's font first, the
    // registration (and with it the CacheManager reference) last.
    CacheRegistration m_registration;
    GraphicsManager* m_manager;
    RefPtr<Font> m_font;
    RefPtr<Texture> m_texture;
    std::map<UTF32, int32_t> m_glyphSlots;
    int32_t m_glyphsPerRow;
    Size m_glyphMaxSize;
    Stack<int> m_freeSlots;
    RefPtr<Bitmap> m_scratchBitmap;
    TextLayoutEngine m_layoutEngine;
};

} // namespace Internal
} // namespace Nerova
