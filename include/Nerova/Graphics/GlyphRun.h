// A laid-out text together with the glyph texture cache of its font: what a
// renderer needs to draw the text.
#pragma once

#include <Nerova/Base/RefObject.h>

namespace Nerova {

struct TextLayoutResult;

namespace Internal {
class FontGlyphTextureCache;
}

class GlyphRun : public RefObject {
public:
    /// No glyph cache; an empty layout result of size (0, 0).
    GlyphRun();
    /// Releases the glyph cache, then frees the layout result.
    ~GlyphRun() override;

    /// Holds `cache` (a reference is added when it is not null) instead of
    /// the previous one, which is released.
    void setGlyphTextureCache(Internal::FontGlyphTextureCache* cache);
    Internal::FontGlyphTextureCache* getGlyphTextureCache() const { return m_glyphCache; }
    TextLayoutResult* getLayoutResult() const { return m_layout; }

private:
    Internal::FontGlyphTextureCache* m_glyphCache = nullptr;
    TextLayoutResult* m_layout;
};

} // namespace Nerova
