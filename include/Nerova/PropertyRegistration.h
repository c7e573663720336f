// The load-time steps that bring a class's descriptors to life: a type
// record, its typed properties with their metadata, attached properties,
// routed events and name constants. Each object is built into its static
// storage through the load-time registry, which destroys it again at exit.
#pragma once

#include <Nerova/AttachedProperty.h>
#include <Nerova/LoadTimeRegistry.h>
#include <Nerova/RoutedEvent.h>
#include <Nerova/TypeInfo.h>
#include <Nerova/TypedProperty.h>

#include <utility>

namespace Nerova::Registration {

/// The class's record: name, base (an address, built or not) and the
/// accessor of the class's flag word.
inline TypeInfo* defineRecord(LoadTimeRegistry& registry, LoadTimeStorage<TypeInfo>& storage,
    const TChar* name, TypeInfo* base, TypeInfo::FlagWordAccessor flagWord)
{
    return registry.build(storage, LoadTimeKind::TypeRecord, name, base, flagWord);
}

/// A name constant.
inline String* defineName(LoadTimeRegistry& registry, LoadTimeStorage<String>& storage, const TChar* text)
{
    return registry.build(storage, LoadTimeKind::Name, text);
}

/// The accessors of one typed property.
template <typename T>
struct Accessors {
    typename TypedProperty<T>::Setter setter;
    typename TypedProperty<T>::Getter getter;
    typename TypedProperty<T>::ChangedFunction changed;
    Property::InstanceDataAccessor instanceData;
};

/// A typed property, in the order that fixes its index: the named
/// descriptor, its registration on the owner (the next index) and the
/// published pointer, its accessors and metadata pointer, then the metadata
/// built from `metadataArgs`.
template <typename T, typename... MetadataArgs>
TypedProperty<T>* defineProperty(LoadTimeRegistry& registry, LoadTimeStorage<TypedProperty<T>>& storage,
    TypedProperty<T>*& published, TypeInfo* owner, const TChar* name, const Accessors<T>& accessors,
    LoadTimeStorage<PropertyMetadata>& metadata, MetadataArgs&&... metadataArgs)
{
    TypedProperty<T>* property = registry.build(storage, LoadTimeKind::Property, owner, name);
    owner->registerProperty(property);
    published = property;
    property->define(
        accessors.setter, accessors.getter, accessors.changed, accessors.instanceData, metadata.get());
    registry.build(metadata, LoadTimeKind::Metadata, std::forward<MetadataArgs>(metadataArgs)...);
    return property;
}

/// An attached property: its metadata first, then the descriptor, which is
/// registered on no record and takes no index.
template <typename... MetadataArgs>
StaticAttachedProperty* defineAttachedProperty(LoadTimeRegistry& registry,
    LoadTimeStorage<StaticAttachedProperty>& storage, StaticAttachedProperty*& published, TypeInfo* owner,
    const TChar* name, LoadTimeStorage<PropertyMetadata>& metadata, MetadataArgs&&... metadataArgs)
{
    PropertyMetadata* built =
        registry.build(metadata, LoadTimeKind::Metadata, std::forward<MetadataArgs>(metadataArgs)...);
    published = registry.build(storage, LoadTimeKind::AttachedProperty, owner, built, name);
    return published;
}

/// A routed event, registered on its owner and published.
inline StaticTypedRoutedEvent* defineRoutedEvent(LoadTimeRegistry& registry,
    LoadTimeStorage<StaticTypedRoutedEvent>& storage, StaticTypedRoutedEvent*& published, TypeInfo* owner,
    const TChar* name, StaticTypedRoutedEvent::Invoker invoker)
{
    StaticTypedRoutedEvent* event = registry.build(storage, LoadTimeKind::RoutedEvent, String(name), invoker);
    owner->registerRoutedEvent(event);
    published = event;
    return event;
}

} // namespace Nerova::Registration

namespace Nerova::Registration {

/// The target of a function made for class X (a property's changed
/// function, a routed event's handler invoker) as an X. A change or an event
/// can be raised on any object, so, as the property accessors do, an object
/// that is not an X is refused with InvalidOperationException rather than
/// read as one.
template <typename X>
X* targetAs(CoreObject* target)
{
    if (!target || !target->getTypeInfo()->isKindOf(X::getClassTypeInfo())) {
        NR_THROW(InvalidOperationException);
    }
    return static_cast<X*>(target);
}

/// The changed function of a property owned by X: calls the member function
/// the property's metadata holds, when it holds one, on the target, which
/// must be an X.
template <typename X>
void callMetadataCallback(CoreObject* target, PropertyChangedEventArgs* args)
{
    X* object = targetAs<X>(target);
    const Property* property = args->getProperty();
    const PropertyMetadata* metadata = property ? property->getMetadata() : nullptr;
    if (!metadata) {
        return;
    }
    using Wrapper = PropertyMetadata::SimpleCallbackWrapper<X>;
    const auto* wrapper = dynamic_cast<const Wrapper*>(metadata->getCallbackWrapper());
    if (wrapper && wrapper->getFunction()) {
        (object->*wrapper->getFunction())(args);
    }
}

} // namespace Nerova::Registration
