/*
 * Passes the manager on to TextElement and adds nothing further here.
 */
#include <Nerova/Documents/Paragraph.h>

namespace Nerova::Documents {

Paragraph::Paragraph(DocumentsManager* manager) : TextElement(manager) { }

Paragraph::~Paragraph() = default;

} // namespace Nerova::Documents
