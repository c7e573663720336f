/*
 * Keeps a tree of objects and its parent links in step, tells whether a property is set locally,
 * and passes property changes and routed events on through the type records. The collection
 * overrides set and clear the parent links with setParent, which drops the inherited caches of a
 * whole subtree when it leaves its parent. Type questions go through the virtual getTypeInfo, so a
 * derived object is handled by its own record and the chain of bases behind it.
 */
#include <Nerova/CoreObject.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/EventArgs.h>
#include <Nerova/Property.h>
#include <Nerova/PropertyInstanceData.h>
#include <Nerova/RoutedEvent.h>
#include <Nerova/TypeInfo.h>

namespace Nerova {

TypeInfo* CoreObject::getCoreObjectTypeInfo()
{
    // A plain CoreObject has no flag word of its own.
    static TypeInfo record(
        NR_T("CoreObject"), nullptr, [](CoreObject*) -> std::uint32_t* { return nullptr; });
    return &record;
}

namespace {

struct BuildRecordAtLoad {
    BuildRecordAtLoad() noexcept
    {
        // Out of memory while the library loads, it is made on first use.
        try {
            // A static local whose constructor throws stays unbuilt and is tried again at the next
            // call, so swallowing the exception loses nothing.
            CoreObject::getCoreObjectTypeInfo();
        } catch (...) {
        }
    }
} buildRecordAtLoad;

// Clears the inherited-value caches of one object over its class chain.
void clearCachesOf(CoreObject* object, TypeInfo* record)
{
    TypeInfo::forEachProperty(record, [object](Property* property) {
        PropertyMetadata* metadata = property->getMetadata();
        // Only inheriting properties cache a value that came from an ancestor; the others keep
        // theirs when the tree changes.
        if (metadata && metadata->inherits()) {
            if (PropertyInstanceData* data = property->getInstanceData(object)) {
                data->clearCache();
            }
        }
    });
}

} // namespace

CoreObject::CoreObject() : m_children(this) { }

CoreObject::~CoreObject()
{
    if (m_parent) {
        // By now the object answers as a plain CoreObject, so only the
        // descendants' caches are cleared along the way.
        m_parent->m_children.remove(this);
    }
    delete m_localValues;
    // Cleared last: leaving the parent above still walks the children to drop their caches.
    m_children.clear();
}

TypeInfo* CoreObject::getTypeInfo() const { return getCoreObjectTypeInfo(); }

void CoreObject::clearInheritedCaches()
{
    clearCachesOf(this, getTypeInfo());
    forEachDescendant(
        this, [](CoreObject* descendant) { clearCachesOf(descendant, descendant->getTypeInfo()); });
}

void CoreObject::setParent(CoreObject* parent)
{
    if (parent == m_parent) {
        return;
    }
    if (m_parent) {
        // Runs while m_parent still names the old parent, and covers this object as well as
        // everything below it.
        clearInheritedCaches();
    }
    m_parent = parent;
}

bool CoreObject::hasLocalValue(const Property* property)
{
    Verify(property != nullptr, __FILE__, __LINE__);
    TypeInfo* owner = property->getOwner();
    // The owner's accessor knows where the flag word sits in objects of the
    // owner's class only; on any other object it would read foreign memory.
    if (!owner || !getTypeInfo()->isKindOf(owner)) {
        return false;
    }
    std::uint32_t* word = owner->getFlagWordAccessor() ? owner->getFlagWordAccessor()(this) : nullptr;
    if (!word) {
        return false;
    }
    // The mask keeps the shift below 32, as a wider one is undefined. With index 3 and a word of
    // binary 1010, the shift leaves 1: the value is local.
    return (*word >> (property->getIndex() & 31)) & 1u;
}

void CoreObject::raisePropertyChanged(
    const Property* property, const Variant& newValue, const Variant& oldValue)
{
    PropertyChangedEventArgs args(property, newValue, oldValue);
    onPropertyChanged(&args);
}

void CoreObject::onPropertyChanged(PropertyChangedEventArgs* args)
{
    if (args->getProperty()) {
        const_cast<Property*>(args->getProperty())->notifyPropertyChanged(this, args);
    }
}

bool CoreObject::raiseRoutedEvent(RoutedEvent* event, RoutedEventArgs* args)
{
    Verify(event != nullptr, __FILE__, __LINE__);
    Verify(args != nullptr, __FILE__, __LINE__);
    TypeInfo* record = getTypeInfo();
    if (RoutedEventClassHandler* handler = record->findClassHandler(event)) {
        bool result = handler->call(this, args);
        // A class handler that marks the event handled ends it here with its own result. Otherwise
        // that result is dropped and the record's handlers decide.
        if (args->isHandled()) {
            return result;
        }
    }
    return record->invokeRoutedEvent(this, event, args);
}

// Visits each child before that child's own children. The action must not add or remove children,
// since the walk goes by index.
void CoreObject::forEachDescendant(CoreObject* root, const std::function<void(CoreObject*)>& action)
{
    const CoreObjectCollection& children = root->getChildren();
    for (int i = 0; i < children.getCount(); ++i) {
        CoreObject* child = children.getAt(i);
        action(child);
        forEachDescendant(child, action);
    }
}

// ---- CoreObjectCollection --------------------------------------------------

void CoreObjectCollection::insertItem(int index, CoreObject* item)
{
    VerifyOperation(item->getParent() == nullptr, __FILE__, __LINE__);
    Collection::insertItem(index, item);
    // Linked only after the insertion, so an insertion that throws leaves the item without a
    // parent.
    item->setParent(m_owner);
}

void CoreObjectCollection::clearItems()
{
    for (int i = 0; i < getCount(); ++i) {
        getAt(i)->setParent(nullptr);
    }
    Collection::clearItems();
}

void CoreObjectCollection::removeItem(int index)
{
    checkIndex(index);
    getAt(index)->setParent(nullptr);
    Collection::removeItem(index);
}

void CoreObjectCollection::setItem(int index, CoreObject* item)
{
    // An item put back into its own slot is refused too, as it still has a parent.
    VerifyOperation(item->getParent() == nullptr, __FILE__, __LINE__);
    checkIndex(index);
    getAt(index)->setParent(nullptr);
    Collection::setItem(index, item);
    item->setParent(m_owner);
}

} // namespace Nerova
