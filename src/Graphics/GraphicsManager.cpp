#include <Nerova/Graphics/GraphicsManager.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/Graphics/Font.h>
#include <Nerova/Graphics/FontGlyphTextureCache.h>
#include <Nerova/Graphics/FontSettings.h>
#include <Nerova/Graphics/FreeTypeContext.h>

#include <atomic>

namespace Nerova {

namespace {

// Read by whichever thread creates a texture, written by the manager's
// owner; nothing else guards it.
std::atomic<GraphicsManager*> currentManager{nullptr};

} // namespace

GraphicsManager::GraphicsManager(Device* device) : m_device(device, true)
{
    VerifyArgument(device != nullptr, __FILE__, __LINE__);
    m_freeTypeContext.reset(new (MemoryFlag::Engine) FreeTypeContext());
    m_glyphTextureCaches.reset(
        new (MemoryFlag::Engine) CacheManager(KeptGlyphTextureCaches, KeptGlyphTextureMemory));
}

GraphicsManager::~GraphicsManager()
{
    // A destroyed manager must not stay reachable as the current one.
    GraphicsManager* self = this;
    currentManager.compare_exchange_strong(self, nullptr);
    // Kept caches hold the cache manager: without this nothing is freed.
    m_glyphTextureCaches->finalize();
}

Internal::FontGlyphTextureCache* GraphicsManager::lookupGlyphTextureCache(const FontSettings& settings)
{
    ++m_glyphTextureCacheLookups;
    const CacheLookupKey key = Internal::FontGlyphTextureCache::makeLookupKey(settings);
    if (ICacheObject* found = m_glyphTextureCaches->findAndAddRef(key)) {
        return static_cast<Internal::FontGlyphTextureCache*>(found);
    }
    RefPtr<Font> font(settings.createFont(m_freeTypeContext.get()));
    auto* cache = new (MemoryFlag::Engine) Internal::FontGlyphTextureCache(this, font.get());
    // The cache holds the font; the local reference goes.
    font.reset();
    try {
        m_glyphTextureCaches->registerObject(key, cache);
    } catch (...) {
        cache->release();
        throw;
    }
    return cache;
}

GraphicsManager* GraphicsManager::getCurrent() { return currentManager.load(); }

void GraphicsManager::setCurrent(GraphicsManager* manager) { currentManager.store(manager); }

} // namespace Nerova
