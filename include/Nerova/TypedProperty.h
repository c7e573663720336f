// A property of one value type, read and written through two plain
// functions of the owning class. Its variant access converts between the
// value type and a Variant, checking that the variant holds what the value
// type needs.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/EventArgs.h>
#include <Nerova/GenericCoreList.h>
#include <Nerova/Property.h>

#include <type_traits>
#include <utility>

namespace Nerova {

namespace PropertyValues {

/// How a value type answers an item added to it.
enum class Kind {
    Value, // a plain value: adding an item is an error
    Object, // a pointer to one object: adding an item is an error
    List, // a list: the item is added to it
};

/// The object of the variant as a T*: an Object variant holding null or a
/// T; anything else would be a pointer of the wrong class.
template <typename T>
T* objectOf(const Variant& value)
{
    if (value.getType() != VariantType::Object) {
        Property::throwConversion();
    }
    RefObject* object = value.getObject();
    if (!object) {
        return nullptr;
    }
    T* typed = dynamic_cast<T*>(object);
    if (!typed) {
        Property::throwConversion();
    }
    return typed;
}

} // namespace PropertyValues

/// The conversions of a value type: its kind, the value a variant holds and
/// the variant holding a value.
template <typename T, typename Enable = void>
struct PropertyValue;

/// A plain value type read through the variant's own getter, which refuses
/// any other variant type.
template <typename T, T (Variant::*Get)() const>
struct PlainPropertyValue {
    static constexpr PropertyValues::Kind kind = PropertyValues::Kind::Value;
    static T fromVariant(const Variant& value) { return (value.*Get)(); }
    static Variant toVariant(const T& value) { return Variant(value); }
};

template <>
struct PropertyValue<float> : PlainPropertyValue<float, &Variant::getFloat> { };
template <>
struct PropertyValue<bool> : PlainPropertyValue<bool, &Variant::getBool> { };
template <>
struct PropertyValue<int> : PlainPropertyValue<int, &Variant::getInt> { };
template <>
struct PropertyValue<SizeF> : PlainPropertyValue<SizeF, &Variant::getSizeF> { };
template <>
struct PropertyValue<ThicknessF> : PlainPropertyValue<ThicknessF, &Variant::getThicknessF> { };
template <>
struct PropertyValue<Rect> : PlainPropertyValue<Rect, &Variant::getRect> { };
template <>
struct PropertyValue<String> : PlainPropertyValue<String, &Variant::getString> { };

/// A Variant property stores whatever variant it is given.
template <>
struct PropertyValue<Variant> {
    static constexpr PropertyValues::Kind kind = PropertyValues::Kind::Value;
    static Variant fromVariant(const Variant& value) { return value; }
    static Variant toVariant(const Variant& value) { return value; }
};

/// Enumerations travel as Int variants; a Null variant stands for 0.
template <typename E>
struct PropertyValue<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr PropertyValues::Kind kind = PropertyValues::Kind::Value;
    static E fromVariant(const Variant& value)
    {
        if (value.getType() == VariantType::Null) {
            return static_cast<E>(0);
        }
        if (value.getType() != VariantType::Int) {
            Property::throwConversion();
        }
        return static_cast<E>(value.getInt());
    }
    static Variant toVariant(E value) { return Variant(static_cast<int>(value)); }
};

/// A counted handle: the converted handle holds a reference of its own.
template <typename T>
struct PropertyValue<RefPtr<T>> {
    static constexpr PropertyValues::Kind kind = PropertyValues::Kind::Value;
    static RefPtr<T> fromVariant(const Variant& value)
    {
        return RefPtr<T>(PropertyValues::objectOf<T>(value), true);
    }
    static Variant toVariant(const RefPtr<T>& value)
    {
        return Variant(static_cast<CoreObject*>(value.get()));
    }
};

/// A list: a List variant holding null or a list of the right item type.
template <typename T>
struct PropertyValue<GenericCoreList<T>*> {
    static constexpr PropertyValues::Kind kind = PropertyValues::Kind::List;
    static GenericCoreList<T>* fromVariant(const Variant& value)
    {
        if (value.getType() != VariantType::List) {
            Property::throwConversion();
        }
        RefObject* list = value.getObject();
        if (!list) {
            return nullptr;
        }
        auto* typed = dynamic_cast<GenericCoreList<T>*>(list);
        if (!typed) {
            Property::throwConversion();
        }
        return typed;
    }
    static Variant toVariant(GenericCoreList<T>* value) { return Variant::fromList(value); }
};

/// A pointer to one engine object.
template <typename T>
struct PropertyValue<T*, std::enable_if_t<std::is_base_of_v<CoreObject, T>>> {
    static constexpr PropertyValues::Kind kind = PropertyValues::Kind::Object;
    static T* fromVariant(const Variant& value) { return PropertyValues::objectOf<T>(value); }
    static Variant toVariant(T* value) { return Variant(static_cast<CoreObject*>(value)); }
};

template <typename T>
class TypedProperty : public Property {
public:
    using Setter = void (*)(CoreObject* target, T value);
    using Getter = T (*)(CoreObject* target);
    using ChangedFunction = void (*)(CoreObject* target, PropertyChangedEventArgs* args);

    /// A descriptor with its name and no accessors yet.
    TypedProperty(TypeInfo* owner, const TChar* name) : Property(owner, nullptr), m_name(name) { }

    /// Completes the descriptor while the library loads (setter, getter and
    /// changed function may each be null).
    void define(Setter setter, Getter getter, ChangedFunction changed, InstanceDataAccessor instanceData,
        PropertyMetadata* metadata)
    {
        m_setter = setter;
        m_getter = getter;
        m_changed = changed;
        setParts(metadata, instanceData);
    }

    const String& getName() const override { return m_name; }

    /// Converts the variant (nothing is set when the conversion throws) and
    /// sets the value.
    void setValue(CoreObject* target, Variant value) override
    {
        setTypedValue(target, PropertyValue<T>::fromVariant(value));
    }

    Variant getValue(CoreObject* target) const override
    {
        if (!m_getter) {
            throwGetWithoutGetter();
        }
        verifyTarget(target);
        return PropertyValue<T>::toVariant(m_getter(target));
    }

    /// Lists take the item; every other value type refuses it, after its
    /// getter has been asked for the value.
    void addItem(CoreObject* target, Variant item) override
    {
        if (!m_getter) {
            throwAddWithoutGetter();
        }
        verifyTarget(target);
        if constexpr (PropertyValue<T>::kind == PropertyValues::Kind::List) {
            T list = m_getter(target);
            VerifyOperation(list != nullptr, __FILE__, __LINE__);
            list->add(item);
        } else {
            (void)m_getter(target);
            if constexpr (PropertyValue<T>::kind == PropertyValues::Kind::Object) {
                throwAddToObject();
            } else {
                throwAddToValue();
            }
        }
    }

    bool hasGetter() const override { return m_getter != nullptr; }
    bool isReadable() const override { return m_getter != nullptr; }
    bool isList() const override { return PropertyValue<T>::kind == PropertyValues::Kind::List; }

    void notifyPropertyChanged(CoreObject* target, PropertyChangedEventArgs* args) override
    {
        if (m_changed) {
            m_changed(target, args);
        }
    }

    /// Stores the value and raises the change on the target with the old
    /// value read before the store (Null without a getter). Every set
    /// raises, also one that keeps the value.
    void setTypedValue(CoreObject* target, T value)
    {
        if (!m_setter) {
            throwSetWithoutSetter();
        }
        verifyTarget(target);
        Variant oldValue = m_getter ? PropertyValue<T>::toVariant(m_getter(target)) : Variant();
        m_setter(target, value);
        Variant newValue = PropertyValue<T>::toVariant(value);
        target->raisePropertyChanged(this, newValue, oldValue);
    }

private:
    String m_name;
    Setter m_setter = nullptr;
    Getter m_getter = nullptr;
    ChangedFunction m_changed = nullptr;
};

} // namespace Nerova
