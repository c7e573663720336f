// A run of text in one font: its text converted to UTF-32 once, at
// construction, and measured through the glyph texture cache of its font
// settings, which it looks up again only when a font property changed.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/String.h>
#include <Nerova/Documents/Inline.h>
#include <Nerova/Graphics/GlyphRun.h>
#include <Nerova/Text/UTF32TextBuffer.h>

namespace Nerova::Documents {

class Run : public Inline {
public:
    Run(const String& text, DocumentsManager* manager);
    /// Releases the glyph run (and with it the glyph cache), then the text.
    ~Run() override;

    TypeInfo* getTypeInfo() const override;
    static TypeInfo* getClassTypeInfo();

    /// Lays the text out with the run's font and returns its size.
    Size measure() override;
    /// Asks the renderer to draw the glyph run at (0, 0).
    void render(IDocumentRenderer* renderer) override;

    GlyphRun* getGlyphRun() const { return m_glyphRun.get(); }
    const UTF32TextBuffer& getText() const { return m_text; }

private:
    friend struct DocumentAccess;

    std::uint32_t m_runLocalFlags = 0;
    UTF32TextBuffer m_text;
    RefPtr<GlyphRun> m_glyphRun;
};

} // namespace Nerova::Documents
