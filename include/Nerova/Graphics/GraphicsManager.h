// The owner of the graphics side: the graphics device textures are made on,
// the FreeType context fonts are made on, and the cache of glyph textures
// that documents of equal font settings share. One manager may be the
// process-wide current one, which texture creation falls back to when no
// manager is named.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/Device.h>

namespace Nerova {

class CacheManager;
class FreeTypeContext;
struct FontSettings;

namespace Internal {
class FontGlyphTextureCache;
}

class GraphicsManager : public RefObject {
public:
    /// Released glyph caches kept for revival: at most this many, within
    /// this many bytes of atlas and scratch bitmaps in all. A cache larger
    /// than the bytes by itself is deleted at its release.
    static constexpr int32_t KeptGlyphTextureCaches = 8;
    static constexpr int64_t KeptGlyphTextureMemory = 64 * 1024 * 1024;

    /// Holds a reference to the device (ArgumentException when null) and
    /// makes its own FreeType context.
    explicit GraphicsManager(Device* device);
    /// Stops being the current manager if it is, and deletes the glyph
    /// caches nobody holds any more.
    ~GraphicsManager() override;

    Device* getDevice() const { return m_device.get(); }
    FreeTypeContext* getFreeTypeContext() const { return m_freeTypeContext.get(); }
    CacheManager* getGlyphTextureCacheManager() const { return m_glyphTextureCaches.get(); }

    /// The glyph texture cache of the settings, with a reference for the
    /// caller: the one in use or kept under their key, or a new one made
    /// with a new font. A failure to make it registers nothing.
    Internal::FontGlyphTextureCache* lookupGlyphTextureCache(const FontSettings& settings);
    /// Lookups made so far (diagnostics and tests).
    int getGlyphTextureCacheLookupCount() const { return m_glyphTextureCacheLookups; }

    /// The current manager, or null; it holds no reference.
    static GraphicsManager* getCurrent();
    /// Makes `manager` (null allowed) the current one.
    static void setCurrent(GraphicsManager* manager);

private:
    RefPtr<Device> m_device;
    RefPtr<FreeTypeContext> m_freeTypeContext;
    RefPtr<CacheManager> m_glyphTextureCaches;
    int m_glyphTextureCacheLookups = 0;
};

} // namespace Nerova
