// A counted list of engine objects that a list-valued property holds (the
// column and row definitions of a grid, the visual state groups of a
// control). The list holds one reference to each item.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Variant.h>

#include <type_traits>

namespace Nerova {

template <typename T>
class GenericCoreList;

template <typename T>
class GenericCoreList<T*> : public RefObject {
public:
    GenericCoreList() = default;
    ~GenericCoreList() override { clear(); }

    int getCount() const { return m_items.getCount(); }
    T* getAt(int index) const { return m_items[index]; }

    /// Appends the item and takes a reference to it (null is refused).
    void add(T* item)
    {
        VerifyArgument(item != nullptr, __FILE__, __LINE__);
        m_items.add(item);
        item->addRef();
    }

    /// Appends the object a variant holds: an Object variant holding a T,
    /// anything else is InvalidOperationException and changes nothing.
    void add(const Variant& item)
    {
        VerifyOperation(item.getType() == VariantType::Object, __FILE__, __LINE__);
        T* object = dynamic_cast<T*>(item.getObject());
        VerifyOperation(object != nullptr, __FILE__, __LINE__);
        add(object);
    }

    /// Releases every item.
    void clear()
    {
        Array<T*> items = m_items;
        m_items.clear();
        for (int i = 0; i < items.getCount(); ++i) {
            items[i]->release();
        }
    }

private:
    Array<T*> m_items;
};

} // namespace Nerova
