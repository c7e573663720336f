// The static record of one reflected class: its name, its base, the
// properties and routed events registered on it, its class handlers and the
// accessor of the per-object local-value flag word.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/String.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Nerova {

class CoreObject;
class Property;
class RoutedEvent;
class RoutedEventArgs;

/// A class-wide handler of one routed event.
class RoutedEventClassHandler {
public:
    virtual ~RoutedEventClassHandler() = default;
    virtual bool call(CoreObject* sender, RoutedEventArgs* args) = 0;
};

class TypeInfo {
public:
    /// Locates a class's local-value flag word inside an object of it.
    using FlagWordAccessor = std::uint32_t* (*)(CoreObject* object);

    /// A record can hold at most this many properties: one bit each in the
    /// class's 32-bit flag word.
    static constexpr int MaxProperties = 32;

    TypeInfo(const TChar* name, TypeInfo* base, FlagWordAccessor flagWordAccessor);

    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    const String& getName() const { return m_name; }
    TypeInfo* getBase() const { return m_base; }
    const Array<Property*>& getProperties() const { return m_properties; }
    const Array<RoutedEvent*>& getRoutedEvents() const { return m_routedEvents; }
    FlagWordAccessor getFlagWordAccessor() const { return m_flagWordAccessor; }

    /// Whether this record is `other` or derives from it.
    bool isKindOf(const TypeInfo* other) const;

    void registerProperty(Property* property);
    void registerRoutedEvent(RoutedEvent* event);
    /// Adds a class handler, keeping the pairs sorted by event address.
    void registerClassHandler(RoutedEvent* event, RoutedEventClassHandler* handler);

    /// The class handler for the event on this record or the nearest base.
    RoutedEventClassHandler* findClassHandler(RoutedEvent* event);
    /// Calls the event's handlers through the first record of the chain that
    /// registered it; false when none did.
    bool invokeRoutedEvent(CoreObject* sender, RoutedEvent* event, RoutedEventArgs* args);

    /// Each property of the record, then of its base, up to the root.
    static void forEachProperty(TypeInfo* record, const std::function<void(Property*)>& action);

private:
    String m_name;
    TypeInfo* m_base;
    Array<Property*> m_properties;
    Array<RoutedEvent*> m_routedEvents;
    std::vector<std::pair<RoutedEvent*, RoutedEventClassHandler*>> m_classHandlers;
    FlagWordAccessor m_flagWordAccessor;
};

} // namespace Nerova
