/*
 * Keeps the runtime record of a class: its name, its base record, and the properties, routed
 * events and class handlers registered on it. Registration touches one record only, while lookups
 * start at a record and follow m_base until it is null, so a derived class sees what its bases
 * registered.
 */
#include <Nerova/TypeInfo.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Property.h>
#include <Nerova/RoutedEvent.h>

#include <algorithm>
#include <functional>

namespace Nerova {

namespace {

// Pairs are ordered by the event object's address, compared as unsigned
// integers, so a lookup halves its way to the event.
bool eventBefore(const std::pair<RoutedEvent*, RoutedEventClassHandler*>& pair, const RoutedEvent* event)
{
    // std::less orders pointers to unrelated objects consistently, which the plain operator does
    // not promise.
    return std::less<const RoutedEvent*>()(pair.first, event);
}

} // namespace

TypeInfo::TypeInfo(const TChar* name, TypeInfo* base, FlagWordAccessor flagWordAccessor) :
    m_name(name), m_base(base), m_flagWordAccessor(flagWordAccessor)
{ }

// A record is a kind of itself. A null argument gives false, since the walk stops before comparing
// null.
bool TypeInfo::isKindOf(const TypeInfo* other) const
{
    for (const TypeInfo* record = this; record; record = record->m_base) {
        if (record == other) {
            return true;
        }
    }
    return false;
}

// A property can be registered once, on one record. Its index is its position in this record's own
// list and does not count the bases' properties, so indices repeat along a chain.
void TypeInfo::registerProperty(Property* property)
{
    Verify(!property->m_registered, __FILE__, __LINE__);
    Verify(m_properties.getCount() < MaxProperties, __FILE__, __LINE__);
    int index = m_properties.getCount();
    m_properties.add(property);
    property->m_index = index;
    property->m_registered = true;
}

void TypeInfo::registerRoutedEvent(RoutedEvent* event)
{
    Verify(!event->m_registered, __FILE__, __LINE__);
    m_routedEvents.add(event);
    event->m_registered = true;
}

void TypeInfo::registerClassHandler(RoutedEvent* event, RoutedEventClassHandler* handler)
{
    Verify(event != nullptr && handler != nullptr, __FILE__, __LINE__);
    // Finds the first pair not before the event, which is both where a match would be and where
    // inserting keeps the order. A second handler for the same event replaces the first.
    auto at = std::lower_bound(m_classHandlers.begin(), m_classHandlers.end(), event, eventBefore);
    if (at != m_classHandlers.end() && at->first == event) {
        at->second = handler;
        return;
    }
    m_classHandlers.insert(at, {event, handler});
}

// The nearest record wins: a handler on the derived class hides one on its base.
RoutedEventClassHandler* TypeInfo::findClassHandler(RoutedEvent* event)
{
    for (TypeInfo* record = this; record; record = record->m_base) {
        Verify(event != nullptr, __FILE__, __LINE__);
        auto& pairs = record->m_classHandlers;
        auto at = std::lower_bound(pairs.begin(), pairs.end(), event, eventBefore);
        if (at != pairs.end() && at->first == event) {
            return at->second;
        }
    }
    return nullptr;
}

// The chain is searched only to confirm that the event belongs to this class or a base; an
// unregistered event calls nothing and returns false.
bool TypeInfo::invokeRoutedEvent(CoreObject* sender, RoutedEvent* event, RoutedEventArgs* args)
{
    for (TypeInfo* record = this; record; record = record->m_base) {
        const Array<RoutedEvent*>& events = record->m_routedEvents;
        for (int i = 0; i < events.getCount(); ++i) {
            if (events[i] == event) {
                return event->callHandlers(sender, args);
            }
        }
    }
    return false;
}

// Visits the most derived class first, each record in registration order. A null record visits
// nothing.
void TypeInfo::forEachProperty(TypeInfo* record, const std::function<void(Property*)>& action)
{
    for (; record; record = record->m_base) {
        const Array<Property*>& properties = record->m_properties;
        for (int i = 0; i < properties.getCount(); ++i) {
            action(properties[i]);
        }
    }
}

} // namespace Nerova
