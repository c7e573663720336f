/*
 * Gives two event argument classes their runtime type records, each built on first request from a
 * name, the core object's record and a flags accessor, then returned by both the static and the
 * virtual getter. A static object at the end requests both during load, so later calls normally
 * find them ready.
 */
#include <Nerova/EventArgs.h>

#include <Nerova/TypeInfo.h>

namespace Nerova {

PropertyChangedEventArgs::PropertyChangedEventArgs(
    const Property* property, const Variant& newValue, const Variant& oldValue) :
    m_property(property),
    m_newValue(newValue), m_oldValue(oldValue)
{ }

std::uint32_t* PropertyChangedEventArgs::localFlags(CoreObject* object)
{
    // The cast is unchecked, so object must really be a PropertyChangedEventArgs.
    return &static_cast<PropertyChangedEventArgs*>(object)->m_localFlags;
}

TypeInfo* PropertyChangedEventArgs::getClassTypeInfo()
{
    static TypeInfo record(
        NR_T("PropertyChangedEventArgs"), CoreObject::getCoreObjectTypeInfo(), &localFlags);
    return &record;
}

TypeInfo* PropertyChangedEventArgs::getTypeInfo() const { return getClassTypeInfo(); }

void* PropertyChangedEventArgs::getBindingTypeInfo() const { return nullptr; }

std::uint32_t* RoutedEventArgs::localFlags(CoreObject* object)
{
    return &static_cast<RoutedEventArgs*>(object)->m_localFlags;
}

TypeInfo* RoutedEventArgs::getClassTypeInfo()
{
    static TypeInfo record(NR_T("RoutedEventArgs"), CoreObject::getCoreObjectTypeInfo(), &localFlags);
    return &record;
}

TypeInfo* RoutedEventArgs::getTypeInfo() const { return getClassTypeInfo(); }

namespace {

// The records exist from load, after the object model's own record.
struct BuildRecordsAtLoad {
    BuildRecordsAtLoad() noexcept
    {
        // Out of memory while the library loads, they are made on first use.
        try {
            // A function-local static whose construction throws stays uninitialised, so the next
            // call tries again.
            RoutedEventArgs::getClassTypeInfo();
            PropertyChangedEventArgs::getClassTypeInfo();
        } catch (...) {
        }
    }
} buildRecordsAtLoad;

} // namespace

} // namespace Nerova
