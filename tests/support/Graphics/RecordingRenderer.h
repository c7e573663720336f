// A document renderer that records what it is asked to draw.
#pragma once

#include <Nerova/Documents/IDocumentRenderer.h>

#include <vector>

namespace Nerova::Testing {

class RecordingRenderer : public Documents::IDocumentRenderer {
public:
    struct Call {
        GlyphRun* glyphRun;
        const Point* position;
    };

    void drawGlyphRun(GlyphRun* glyphRun, const Point* position) override
    {
        calls.push_back({glyphRun, position});
    }

    std::vector<Call> calls;
};

} // namespace Nerova::Testing
