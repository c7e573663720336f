// Properties one class declares for use on objects of other classes (a
// grid's Column on its children). They carry a name and metadata, but no
// accessors: the declaring class keeps their values its own way.
#pragma once

#include <Nerova/Property.h>

namespace Nerova {

class AttachedProperty : public Property {
public:
    AttachedProperty(TypeInfo* owner, PropertyMetadata* metadata, const TChar* name) :
        Property(owner, metadata, nullptr, true), m_name(name)
    { }

    const String& getName() const override { return m_name; }
    void setValue(CoreObject*, Variant) override { throwSetAttached(); }
    Variant getValue(CoreObject*) const override { throwGetAttached(); }

private:
    String m_name;
};

/// An attached property with static storage, built while the library loads.
class StaticAttachedProperty : public AttachedProperty {
public:
    using AttachedProperty::AttachedProperty;
};

} // namespace Nerova
