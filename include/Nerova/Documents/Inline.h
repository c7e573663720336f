// A document element that flows within a line of text, such as a run.
#pragma once

#include <Nerova/Documents/TextElement.h>

namespace Nerova::Documents {

class Inline : public TextElement {
public:
    explicit Inline(DocumentsManager* manager);
    ~Inline() override;

    TypeInfo* getTypeInfo() const override;
    static TypeInfo* getClassTypeInfo();

private:
    friend struct DocumentAccess;

    std::uint32_t m_inlineLocalFlags = 0;
};

} // namespace Nerova::Documents
