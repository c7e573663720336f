// Property descriptors: static objects naming a property of a reflected
// class. The value itself lives in the owning object; the descriptor knows
// its owner record, its metadata and its place in the owner's flag word.
// The typed descriptors are in TypedProperty.h, the attached ones in
// AttachedProperty.h; every check of the family throws from here.
#pragma once

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/String.h>
#include <Nerova/CoreObject.h>
#include <Nerova/PropertyMetadata.h>
#include <Nerova/TypeInfo.h>
#include <Nerova/Variant.h>

#include <memory>

namespace Nerova {

class PropertyInstanceData;

class Property {
public:
    /// The target's cache slot for this property.
    using InstanceDataAccessor = std::shared_ptr<PropertyInstanceData>* (*)(CoreObject* target);

    Property(TypeInfo* owner, PropertyMetadata* metadata, InstanceDataAccessor accessor = nullptr,
        bool attached = false) :
        m_owner(owner),
        m_metadata(metadata), m_instanceDataAccessor(accessor), m_attached(attached)
    { }
    virtual ~Property() = default;

    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    virtual const String& getName() const = 0;
    /// The variant is taken by value and destroyed on every path.
    virtual void setValue(CoreObject*, Variant) { NR_THROW(InvalidOperationException); }
    virtual Variant getValue(CoreObject*) const { NR_THROW(InvalidOperationException); }
    virtual void addItem(CoreObject*, Variant) { NR_THROW(InvalidOperationException); }
    virtual bool hasGetter() const { return false; }
    virtual bool isReadable() const { return false; }
    virtual bool isList() const { return false; }
    /// Delivers a change raised on the target; the base does nothing.
    virtual void notifyPropertyChanged(CoreObject*, PropertyChangedEventArgs*) { }

    TypeInfo* getOwner() const { return m_owner; }
    PropertyMetadata* getMetadata() const { return m_metadata; }
    InstanceDataAccessor getInstanceDataAccessor() const { return m_instanceDataAccessor; }
    bool isAttached() const { return m_attached; }
    bool isRegistered() const { return m_registered; }
    int getIndex() const { return m_index; }

    /// The target's cache record for this property, made on first use when
    /// the property inherits; null when the property keeps no record. A
    /// target not of the owner's class is refused as the accessors refuse it.
    PropertyInstanceData* getInstanceData(CoreObject* target) const;

protected:
    /// Completes a descriptor while the library loads.
    void setParts(PropertyMetadata* metadata, InstanceDataAccessor accessor)
    {
        m_metadata = metadata;
        m_instanceDataAccessor = accessor;
    }

    /// The accessors of a property work on objects of its owner's class
    /// only: anything else would be read and written as the wrong class.
    void verifyTarget(CoreObject* target) const
    {
        if (!target || !target->getTypeInfo()->isKindOf(m_owner)) {
            throwWrongTarget();
        }
    }

    // The failures of the family, one throw site each.
    [[noreturn]] static void throwWrongTarget() { NR_THROW(InvalidOperationException); }
    [[noreturn]] static void throwGetWithoutGetter() { NR_THROW(InvalidOperationException); }
    [[noreturn]] static void throwAddWithoutGetter() { NR_THROW(InvalidOperationException); }
    [[noreturn]] static void throwSetWithoutSetter() { NR_THROW(InvalidOperationException); }
    [[noreturn]] static void throwAddToValue() { NR_THROW(InvalidOperationException); }
    [[noreturn]] static void throwAddToObject() { NR_THROW(InvalidOperationException); }
    [[noreturn]] static void throwSetAttached() { NR_THROW(InvalidOperationException); }
    [[noreturn]] static void throwGetAttached() { NR_THROW(InvalidOperationException); }

public:
    /// A variant that does not hold what the property's value type needs.
    [[noreturn]] static void throwConversion() { NR_THROW(InvalidOperationException); }

private:
    friend class TypeInfo;

    TypeInfo* m_owner;
    PropertyMetadata* m_metadata;
    InstanceDataAccessor m_instanceDataAccessor;
    bool m_attached;
    bool m_registered = false;
    int m_index = 0;
};

} // namespace Nerova
