// Property descriptors: static objects naming a property of a reflected
// class. The value itself lives in the owning object; the descriptor knows
// its owner record, its metadata and its place in the owner's flag word.
#pragma once

#include <Nerova/Base/String.h>
#include <Nerova/Variant.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class CoreObject;
class PropertyChangedEventArgs;
class PropertyInstanceData;
class TypeInfo;

enum class PropertyOptions : std::uint32_t {
    None = 0,
    /// The value follows the parent chain; such properties get a per-object
    /// cache record.
    Inherits = 1,
};

class PropertyMetadata {
public:
    /// Polymorphic holder of a change callback of the owning class.
    class CallbackWrapper {
    public:
        virtual ~CallbackWrapper() = default;
    };

    explicit PropertyMetadata(const Variant& defaultValue = Variant::Null,
                              PropertyOptions options = PropertyOptions::None)
        : m_defaultValue(defaultValue), m_options(options)
    {
    }

    PropertyMetadata(const PropertyMetadata&) = delete;
    PropertyMetadata& operator=(const PropertyMetadata&) = delete;

    const Variant& getDefaultValue() const { return m_defaultValue; }
    PropertyOptions getOptions() const { return m_options; }
    bool inherits() const
    {
        return (static_cast<std::uint32_t>(m_options) & static_cast<std::uint32_t>(PropertyOptions::Inherits)) != 0;
    }

private:
    Variant m_defaultValue;
    std::unique_ptr<CallbackWrapper> m_callback;
    PropertyOptions m_options;
};

class Property {
public:
    /// The target's cache slot for this property.
    using InstanceDataAccessor = std::shared_ptr<PropertyInstanceData>* (*)(CoreObject* target);

    Property(TypeInfo* owner, PropertyMetadata* metadata, InstanceDataAccessor accessor = nullptr,
             bool attached = false)
        : m_owner(owner), m_metadata(metadata), m_instanceDataAccessor(accessor), m_attached(attached)
    {
    }
    virtual ~Property() = default;

    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    virtual const String& getName() const = 0;
    virtual void setValue(CoreObject* target, Variant value);
    virtual Variant getValue(CoreObject* target) const;
    virtual void addItem(CoreObject* target, Variant item);
    virtual bool hasGetter() const { return false; }
    virtual bool isReadable() const { return false; }
    virtual bool isList() const { return false; }
    /// Delivers a change raised on the target; the base does nothing.
    virtual void notifyPropertyChanged(CoreObject* target, PropertyChangedEventArgs* args);

    TypeInfo* getOwner() const { return m_owner; }
    PropertyMetadata* getMetadata() const { return m_metadata; }
    bool isAttached() const { return m_attached; }
    bool isRegistered() const { return m_registered; }
    int getIndex() const { return m_index; }

    /// The target's cache record for this property, made on first use when
    /// the property inherits; null when the property keeps no record.
    PropertyInstanceData* getInstanceData(CoreObject* target) const;

private:
    friend class TypeInfo;

    TypeInfo* m_owner;
    PropertyMetadata* m_metadata;
    InstanceDataAccessor m_instanceDataAccessor;
    bool m_attached;
    bool m_registered = false;
    int m_index = 0;
};

}  // namespace Nerova
