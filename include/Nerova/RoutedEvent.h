// Routed-event descriptors: static objects naming an event that is raised on
// an object and handed to the handlers the object's class provides.
#pragma once

#include <Nerova/Base/String.h>

namespace Nerova {

class CoreObject;
class RoutedEventArgs;

class RoutedEvent {
public:
    RoutedEvent() = default;
    virtual ~RoutedEvent() = default;

    RoutedEvent(const RoutedEvent&) = delete;
    RoutedEvent& operator=(const RoutedEvent&) = delete;

    virtual const String& getName() const = 0;
    /// Calls the target's handlers; true when one handled the event.
    virtual bool callHandlers(CoreObject* target, RoutedEventArgs* args) = 0;

    bool isRegistered() const { return m_registered; }

private:
    friend class TypeInfo;
    bool m_registered = false;
};

/// An event whose handlers are reached through one plain invoker function.
class StaticTypedRoutedEvent : public RoutedEvent {
public:
    using Invoker = bool (*)(CoreObject* target, RoutedEventArgs* args);

    StaticTypedRoutedEvent(const String& name, Invoker invoker) : m_name(name), m_invoker(invoker) { }

    const String& getName() const override { return m_name; }
    bool callHandlers(CoreObject* target, RoutedEventArgs* args) override
    {
        return m_invoker ? m_invoker(target, args) : false;
    }

private:
    String m_name;
    Invoker m_invoker;
};

} // namespace Nerova
