// A block of inlines laid out together.
#pragma once

#include <Nerova/Documents/InlineCollection.h>
#include <Nerova/Documents/TextElement.h>

namespace Nerova::Documents {

class Paragraph : public TextElement {
public:
    explicit Paragraph(DocumentsManager* manager);
    /// Releases its inlines.
    ~Paragraph() override;

    TypeInfo* getTypeInfo() const override;
    static TypeInfo* getClassTypeInfo();

    InlineCollection* getInlines() { return &m_inlines; }

private:
    friend struct DocumentAccess;

    std::uint32_t m_paragraphLocalFlags = 0;
    InlineCollection m_inlines;
};

} // namespace Nerova::Documents
