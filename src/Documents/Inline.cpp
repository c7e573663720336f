/*
 * Passes the manager on to TextElement and adds nothing further here.
 */
#include <Nerova/Documents/Inline.h>

namespace Nerova::Documents {

Inline::Inline(DocumentsManager* manager) : TextElement(manager) { }

Inline::~Inline() = default;

} // namespace Nerova::Documents
