// Collections of engine objects. `Collection` is a plain list that holds no
// references; `CoreObjectCollection` is the child list embedded in every
// CoreObject and keeps each item's parent equal to its owner while the item
// is in it.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/NonCopyable.h>

namespace Nerova {

class CoreObject;

template <typename T>
class Collection : public NonCopyable {
public:
    int getCount() const { return m_items.getCount(); }
    const T& getAt(int index) const { return m_items[index]; }

    void insert(int index, T item) { insertItem(index, item); }
    void add(T item) { insertItem(getCount(), item); }
    void clear() { clearItems(); }
    void removeAt(int index) { removeItem(index); }
    void set(int index, T item) { setItem(index, item); }

    /// Removes the first position holding the item; false when none does.
    bool remove(T item)
    {
        for (int i = 0; i < getCount(); ++i) {
            if (m_items[i] == item) {
                removeItem(i);
                return true;
            }
        }
        return false;
    }

protected:
    virtual void insertItem(int index, T item) { m_items.insert(index, item); }
    virtual void clearItems() { m_items.clear(); }
    virtual void removeItem(int index) { m_items.removeAt(index); }
    virtual void setItem(int index, T item) { m_items.setAt(index, item); }

    /// Throws OutOfRangeException unless 0 <= index < count.
    void checkIndex(int index) const { m_items.checkOutOfRange(index); }

private:
    Array<T> m_items;
};

class CoreObjectCollection : public Collection<CoreObject*> {
public:
    explicit CoreObjectCollection(CoreObject* owner) : m_owner(owner) { }

    CoreObject* getOwner() const { return m_owner; }

protected:
    void insertItem(int index, CoreObject* item) override;
    void clearItems() override;
    void removeItem(int index) override;
    void setItem(int index, CoreObject* item) override;

private:
    CoreObject* m_owner;
};

} // namespace Nerova
