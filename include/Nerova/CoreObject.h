// The base of every reflected engine object: reference counted, with a parent
// (no reference held), an owned collection of children, a user-data word for
// the C interface, and the hooks of the property and routed-event model.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Collection.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Nerova {

class Property;
class PropertyChangedEventArgs;
class RoutedEvent;
class RoutedEventArgs;
class TypeInfo;
class Variant;

class CoreObject : public RefObject {
public:
    CoreObject();
    /// Leaves its parent's children, then detaches its own children.
    ~CoreObject() override;

    virtual void setUserData(void* data) { m_userData = data; }
    virtual void* getUserData() const { return m_userData; }
    /// Binding data of the object's class; null for every engine class.
    virtual void* getBindingTypeData() const { return nullptr; }
    /// Hands the event to the class handler, then to the event's handlers.
    virtual bool raiseRoutedEvent(RoutedEvent* event, RoutedEventArgs* args);
    virtual void onPropertyChanged(PropertyChangedEventArgs* args);
    /// The record of the object's own class.
    virtual TypeInfo* getTypeInfo() const;

    /// The record of the CoreObject class itself.
    static TypeInfo* getCoreObjectTypeInfo();

    CoreObject* getParent() const { return m_parent; }
    CoreObjectCollection& getChildren() { return m_children; }
    const CoreObjectCollection& getChildren() const { return m_children; }

    /// Moves the object under another parent (null to detach). Moving away
    /// from a parent clears the inherited-value caches of the object and of
    /// all its descendants.
    void setParent(CoreObject* parent);

    /// Whether the property is marked as set locally on this object. An
    /// object whose class does not derive from the property's owner never
    /// has it.
    bool hasLocalValue(const Property* property);

    /// Raises a change notification for the duration of the call.
    void raisePropertyChanged(const Property* property, const Variant& newValue, const Variant& oldValue);

    /// Calls `action` for every descendant of `root`, depth first, each
    /// child before its own children, in collection order.
    static void forEachDescendant(CoreObject* root, const std::function<void(CoreObject*)>& action);

private:
    void clearInheritedCaches();

    CoreObject* m_parent = nullptr;
    CoreObjectCollection m_children;
    void* m_userData = nullptr;
    std::vector<std::pair<const Property*, Variant>>* m_localValues = nullptr;
};

} // namespace Nerova
