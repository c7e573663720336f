// A control that shows a list of items.
#pragma once

#include <Nerova/GUI/Control.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Adds a panel template and a group style to a control, both kept as raw pointers and published as
// typed properties. The template here is separate from the one that Control holds for its own
// look.
class ControlTemplate;
class PropertyInstanceData;
class Style;
template <typename T>
class TypedProperty;

class ItemsControl : public Control {
public:
    ItemsControl();
    ~ItemsControl() override;

    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    // Returns the bare pointer without taking a reference for the caller, and the field starts as
    // null, so check it before use.
    ControlTemplate* getItemsPanelTemplate() const { return m_itemsPanelTemplate; }
    Style* getGroupStyle() const { return m_groupStyle; }

    static TypedProperty<ControlTemplate*>* ItemsPanelTemplateProperty;
    static TypedProperty<Style*>* GroupStyleProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[2];
    ControlTemplate* m_itemsPanelTemplate = nullptr;
    Style* m_groupStyle = nullptr;
};

} // namespace Nerova
