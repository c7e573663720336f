/*
 * Owns one TextLayoutResult outright and shares a glyph texture cache by reference count.
 */
#include <Nerova/Graphics/GlyphRun.h>

#include <Nerova/Base/Memory.h>
#include <Nerova/Graphics/FontGlyphTextureCache.h>
#include <Nerova/Graphics/TextLayoutResult.h>

namespace Nerova {

GlyphRun::GlyphRun() : m_layout(new (MemoryFlag::Engine) TextLayoutResult()) { }

GlyphRun::~GlyphRun()
{
    setGlyphTextureCache(nullptr);
    delete m_layout;
}

void GlyphRun::setGlyphTextureCache(Internal::FontGlyphTextureCache* cache)
{
    // The new reference is taken before the old one is released, so setting the same cache again
    // cannot drop its last reference.
    if (cache != nullptr) {
        cache->addRef();
    }
    Internal::FontGlyphTextureCache* old = m_glyphCache;
    m_glyphCache = cache;
    if (old != nullptr) {
        old->release();
    }
}

} // namespace Nerova
