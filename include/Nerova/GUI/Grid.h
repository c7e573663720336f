// A panel of rows and columns; children name their cell through the attached properties.
#pragma once

#include <Nerova/GUI/Panel.h>
#include <Nerova/GenericCoreList.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Holds the column and row definitions of a grid as two lists and declares the properties that
// place children in cells. The definitions are values of the grid itself, so they have fields and
// typed properties here. The cell and span properties are attached ones: they are static, and the
// grid has no field for their values.
class ColumnDefinition;
class PropertyInstanceData;
class RowDefinition;
class StaticAttachedProperty;
template <typename T>
class TypedProperty;

class Grid : public Panel {
public:
    Grid();
    ~Grid() override;

    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    static StaticAttachedProperty* ColumnProperty;
    static StaticAttachedProperty* ColumnSpanProperty;
    static StaticAttachedProperty* RowProperty;
    static StaticAttachedProperty* RowSpanProperty;

    // Hands out the grid's own list, not a copy: although the getter is const, a change made
    // through the pointer changes this grid's columns.
    GenericCoreList<ColumnDefinition*>* getColumnDefinitions() const { return m_columnDefinitions; }
    GenericCoreList<RowDefinition*>* getRowDefinitions() const { return m_rowDefinitions; }

    static TypedProperty<GenericCoreList<ColumnDefinition*>*>* ColumnDefinitionsProperty;
    static TypedProperty<GenericCoreList<RowDefinition*>*>* RowDefinitionsProperty;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    // Two entries for the two typed properties; the four attached properties take none.
    std::shared_ptr<PropertyInstanceData> m_instanceData[2];
    GenericCoreList<ColumnDefinition*>* m_columnDefinitions = nullptr;
    GenericCoreList<RowDefinition*>* m_rowDefinitions = nullptr;
};

} // namespace Nerova
