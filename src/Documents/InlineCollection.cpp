/*
 * Keeps a list of inlines that owns one reference for each entry: inserting takes it, while
 * removing, replacing, clearing and destruction give it back. An entry is released only after the
 * list has changed, so code that runs during a release finds the list in its new state.
 */
#include <Nerova/Documents/InlineCollection.h>

#include <Nerova/Base/Exception.h>

namespace Nerova::Documents {

// The list must be cleared here, while this class's clearItems can still run and release the
// entries.
InlineCollection::~InlineCollection() { clearItems(); }

void InlineCollection::insertItem(int index, Inline* item)
{
    VerifyArgument(item != nullptr, __FILE__, __LINE__);
    Collection<Inline*>::insertItem(index, item);
    item->addRef();
}

void InlineCollection::clearItems()
{
    // Released after the list is empty: a release may end an inline whose
    // destruction looks at the list.
    Array<Inline*> items;
    for (int i = 0; i < getCount(); ++i) {
        items.add(getAt(i));
    }
    Collection<Inline*>::clearItems();
    for (int i = 0; i < items.getCount(); ++i) {
        items[i]->release();
    }
}

void InlineCollection::removeItem(int index)
{
    checkIndex(index);
    Inline* item = getAt(index);
    Collection<Inline*>::removeItem(index);
    item->release();
}

void InlineCollection::setItem(int index, Inline* item)
{
    VerifyArgument(item != nullptr, __FILE__, __LINE__);
    checkIndex(index);
    Inline* old = getAt(index);
    // Taken before the old entry is released, so setting the same inline again cannot end it in
    // between.
    item->addRef();
    Collection<Inline*>::setItem(index, item);
    old->release();
}

} // namespace Nerova::Documents
