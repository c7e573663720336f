/*
 * Holds the graphics manager and the text converter that document elements share; a Run converts
 * its text to UTF-32 through it and looks up its glyph cache there.
 */
#include <Nerova/Documents/DocumentsManager.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Graphics/GraphicsManager.h>
#include <Nerova/Text/Encoding.h>

namespace Nerova::Documents {

DocumentsManager::DocumentsManager(GraphicsManager* graphicsManager) :
    m_graphicsManager(graphicsManager, true)
{
    VerifyArgument(graphicsManager != nullptr, __FILE__, __LINE__);
    m_utf32Converter.setSourceEncoding(Encoding::getTCharEncoding());
    m_utf32Converter.setDestinationEncoding(Encoding::getUTF32Encoding());
}

DocumentsManager::~DocumentsManager() = default;

} // namespace Nerova::Documents
