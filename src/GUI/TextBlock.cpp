#include <Nerova/GUI/TextBlock.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Documents/Paragraph.h>
#include <Nerova/Documents/Run.h>
#include <Nerova/GUI/IElementManager.h>

namespace Nerova {

TextBlock::TextBlock() : m_paragraph(new (MemoryFlag::Engine) Documents::Paragraph(nullptr)) { }

TextBlock::~TextBlock() { m_paragraph->release(); }

void TextBlock::onTextChanged(PropertyChangedEventArgs*)
{
    Documents::DocumentsManager* documents = getManager() ? getManager()->getDocumentsManager() : nullptr;
    VerifyOperation(documents != nullptr, __FILE__, __LINE__);
    // The new run is made before the old ones go, so a failure leaves the
    // paragraph as it was; the list takes its own reference.
    RefPtr<Documents::Run> run(new (MemoryFlag::Engine) Documents::Run(getText(), documents));
    Documents::InlineCollection* inlines = m_paragraph->getInlines();
    inlines->clear();
    inlines->insert(inlines->getCount(), run.get());
}

} // namespace Nerova
