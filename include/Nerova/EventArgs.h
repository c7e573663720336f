// The argument objects of property changes and routed events.
#pragma once

#include <Nerova/CoreObject.h>
#include <Nerova/Variant.h>

#include <cstdint>

namespace Nerova {

// Carries the data of a notification to its handlers: a property change travels as the property
// with its new and old values, a routed event as arguments with a handled mark that can be set and
// read back. The routed arguments derive straight from CoreObject, so code that takes an EventArgs
// pointer does not accept them.
class EventArgs : public CoreObject { };

class PropertyChangedEventArgs : public EventArgs {
public:
    PropertyChangedEventArgs(const Property* property, const Variant& newValue, const Variant& oldValue);

    TypeInfo* getTypeInfo() const override;
    virtual void* getBindingTypeInfo() const;
    static TypeInfo* getClassTypeInfo();

    const Property* getProperty() const { return m_property; }
    const Variant& getNewValue() const { return m_newValue; }
    const Variant& getOldValue() const { return m_oldValue; }

private:
    static std::uint32_t* localFlags(CoreObject* object);

    std::uint32_t m_localFlags = 0;
    const Property* m_property;
    // Both values are held as Variant members of the arguments, while the property is only pointed
    // to and must stay alive as long as it is read through them.
    Variant m_newValue;
    Variant m_oldValue;
};

class RoutedEventArgs : public CoreObject {
public:
    TypeInfo* getTypeInfo() const override;
    static TypeInfo* getClassTypeInfo();

    bool isHandled() const { return m_handled; }
    void setHandled(bool handled) { m_handled = handled; }

private:
    static std::uint32_t* localFlags(CoreObject* object);

    std::uint32_t m_localFlags = 0;
    bool m_handled = false;
};

} // namespace Nerova
