// What document elements draw through: a renderer that draws a laid-out
// glyph run with its glyph cache at a position.
#pragma once

namespace Nerova {

class GlyphRun;
struct Point;

namespace Documents {

class IDocumentRenderer {
public:
    virtual ~IDocumentRenderer() = default;
    virtual void drawGlyphRun(GlyphRun* glyphRun, const Point* position) = 0;
};

} // namespace Documents
} // namespace Nerova
