#include <Nerova/Documents/Run.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Documents/DocumentsManager.h>
#include <Nerova/Documents/IDocumentRenderer.h>
#include <Nerova/Graphics/FontGlyphTextureCache.h>
#include <Nerova/Graphics/GraphicsManager.h>
#include <Nerova/Graphics/Point.h>
#include <Nerova/Graphics/TextLayoutResult.h>

namespace Nerova::Documents {

Run::Run(const String& text, DocumentsManager* manager) :
    Inline(manager), m_glyphRun(new (MemoryFlag::Engine) GlyphRun())
{
    VerifyArgument(manager != nullptr, __FILE__, __LINE__);
    m_text.clear();
    const size_t byteCount = static_cast<size_t>(text.getLength()) * sizeof(TChar);
    m_text.append(manager->getUTF32Converter().convert(text.getCStr(), byteCount));
}

Run::~Run() { m_glyphRun.reset(); }

Size Run::measure()
{
    // Also without a cache yet: the font may have been brought up to date
    // before the first measure.
    if (isFontDirty() || m_glyphRun->getGlyphTextureCache() == nullptr) {
        updateFontData();
        Internal::FontGlyphTextureCache* cache = nullptr;
        try {
            cache = getDocumentsManager()->getGraphicsManager()->lookupGlyphTextureCache(getFontSettings());
        } catch (...) {
            // Without a cache there is nothing to measure with: the next
            // measure tries the lookup again.
            markFontDirty();
            throw;
        }
        m_glyphRun->setGlyphTextureCache(cache);
        cache->release();
    }
    TextLayoutResult* layout = m_glyphRun->getLayoutResult();
    m_glyphRun->getGlyphTextureCache()->measure(
        m_text.getUnits(), static_cast<int>(m_text.getUnitCount()), layout);
    return layout->size;
}

void Run::render(IDocumentRenderer* renderer)
{
    VerifyArgument(renderer != nullptr, __FILE__, __LINE__);
    static const Point origin{0, 0};
    renderer->drawGlyphRun(m_glyphRun.get(), &origin);
}

} // namespace Nerova::Documents
