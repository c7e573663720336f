/*
 * Creates a FreeType font on the given context and copies the settings in through its setters,
 * which mark it modified so that its next refresh looks up the face.
 */
#include <Nerova/Graphics/FontSettings.h>

#include <Nerova/Base/Memory.h>
#include <Nerova/Graphics/FreeTypeFont.h>

namespace Nerova {

Font* FontSettings::createFont(FreeTypeContext* context) const
{
    auto* font = new (MemoryFlag::Engine) FreeTypeFont(context);
    font->setName(name);
    font->setSize(size);
    font->setEdgeSize(edgeSize);
    font->setBold(bold);
    font->setItalic(italic);
    font->setAntiAlias(antiAlias);
    return font;
}

} // namespace Nerova
