// The inlines of a paragraph, in order. The collection holds a reference to
// each inline, so an inline stays alive while it is in a paragraph.
#pragma once

#include <Nerova/Collection.h>
#include <Nerova/Documents/Inline.h>

namespace Nerova::Documents {

class InlineCollection : public Collection<Inline*> {
public:
    ~InlineCollection() override;

protected:
    void insertItem(int index, Inline* item) override;
    void clearItems() override;
    void removeItem(int index) override;
    void setItem(int index, Inline* item) override;
};

} // namespace Nerova::Documents
