// The GUI's load-time records, as a loaded deliverable holds them: this
// program links the engine whole, exactly as the deliverables do, and reads
// what the load-time routine built through the registry. A group the linker
// dropped, or one that ran out of order, shows here.
#include <Nerova/AttachedProperty.h>
#include <Nerova/CoreObject.h>
#include <Nerova/EventArgs.h>
#include <Nerova/GUI/ContentControl.h>
#include <Nerova/GUI/ContentPresenter.h>
#include <Nerova/GUI/Control.h>
#include <Nerova/GUI/Decorator.h>
#include <Nerova/GUI/Grid.h>
#include <Nerova/GUI/ItemsControl.h>
#include <Nerova/GUI/ItemsControlItem.h>
#include <Nerova/GUI/ListBoxItem.h>
#include <Nerova/GUI/Rectangle.h>
#include <Nerova/GUI/Shape.h>
#include <Nerova/GUI/TextBlock.h>
#include <Nerova/GUI/Thumb.h>
#include <Nerova/GUI/Track.h>
#include <Nerova/GUI/UIButton.h>
#include <Nerova/GUI/ScrollBar.h>
#include <Nerova/GUI/Panel.h>
#include <Nerova/GUI/PilePanel.h>
#include <Nerova/GUI/RowDefinition.h>
#include <Nerova/GUI/Style.h>
#include <Nerova/GUI/UIElement.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/ColorBrush.h>
#include <Nerova/LoadTimeRegistry.h>
#include <Nerova/Property.h>
#include <Nerova/RoutedEvent.h>
#include <Nerova/TypeInfo.h>
#include <Nerova/TypedProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace Nerova;

namespace {

using Text = std::basic_string<TChar>;

// Copies the characters up to the terminator into a standard string, so that == compares text and
// not addresses, and so that names can serve as map keys and vector elements.
Text textOf(const String& s) { return s.getCStr(); }

// Converts unit by unit to char, which keeps the text intact for ASCII names only. It feeds traces
// and failure messages, not the comparisons themselves.
std::string narrow(const Text& text) { return std::string(text.begin(), text.end()); }

// Present means that the property's metadata has a callback wrapper. The check goes both ways, so
// an unexpected wrapper fails just as a missing one does.
enum class Callback { None, Present };
enum class Options { None, Inherits };
enum class Kind { Value, List };

// What one property must look like in its owner's record. The index is not stored here: it is the
// entry's position in ExpectedRecord::properties, so the order of the entries is part of the
// expectation.
struct ExpectedProperty {
    const TChar* name;
    Variant defaultValue;
    Options options;
    Callback callback;
    Kind kind;
};

// One type record and all that its group registers. Properties and events list what the class adds
// itself, without those of its bases: Rectangle has no properties here although its base Shape has
// FillBrush.
struct ExpectedRecord {
    const TChar* name;
    // A name, resolved through the map in the first test. It must be another record of the table,
    // or CoreObject or RoutedEventArgs, which that test adds by hand.
    const TChar* base;
    // True where the group also builds a name constant for the class, directly after the type
    // record. The order test then expects a Name entry at that place.
    bool hasNameStatic;
    std::vector<ExpectedProperty> properties;
    std::vector<const TChar*> events;
    std::vector<const TChar*> laterNames; // name constants built after the record's events
};

const float infinity = std::numeric_limits<float>::infinity();
// The largest finite float. MaxWidth and MaxHeight default to it while Width and Height default to
// infinity, and the exact comparison in sameValue keeps the two apart.
const float largest = 3.4028234663852886e38f;

ExpectedProperty plain(const TChar* name, const Variant& value)
{
    return {name, value, Options::None, Callback::None, Kind::Value};
}

ExpectedProperty withCallback(const TChar* name, const Variant& value)
{
    return {name, value, Options::None, Callback::Present, Kind::Value};
}

// Sets the callback as well as the inherit flag, because the properties that inherit, the five
// font properties of Control, have both.
ExpectedProperty inherited(const TChar* name, const Variant& value)
{
    return {name, value, Options::Inherits, Callback::Present, Kind::Value};
}

// A list property still has metadata with a default value, so the entry carries Variant(0) for the
// comparison and differs from a plain one by its kind.
ExpectedProperty list(const TChar* name)
{
    return {name, Variant(0), Options::None, Callback::None, Kind::List};
}

// The GUI's records in load order, with their own properties and events.
const std::vector<ExpectedRecord>& expectedRecords()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. Entry i is matched with the i-th type record of the registry, and its size sets how
    // many records guiRecords takes. A new GUI class must therefore be inserted at its load
    // position: appending it elsewhere shifts the comparisons for the records in between.
    static const std::vector<ExpectedRecord> records = {
        {NR_T("Setter"), NR_T("CoreObject"), false, {}, {}, {}},
        {NR_T("TriggerBase"), NR_T("CoreObject"), false, {}, {}, {}},
        {NR_T("Trigger"), NR_T("TriggerBase"), false, {}, {}, {}},
        {NR_T("Style"), NR_T("CoreObject"), false, {}, {}, {}},
        {NR_T("MouseEventArgs"), NR_T("RoutedEventArgs"), false, {}, {}, {}},
        {NR_T("KeyEventArgs"), NR_T("RoutedEventArgs"), false, {}, {}, {}},
        {NR_T("UIElement"), NR_T("CoreObject"), false,
            {plain(NR_T("Size"), Variant(SizeF{})), plain(NR_T("Margin"), Variant(ThicknessF{})),
                plain(NR_T("HorizontalAlignment"), Variant(3)), plain(NR_T("VerticalAlignment"), Variant(2)),
                plain(NR_T("Opacity"), Variant(1.0f)), plain(NR_T("IsEnabled"), Variant(true)),
                plain(NR_T("IsHitTest"), Variant(true))},
            {NR_T("MouseEnter"), NR_T("MouseLeave"), NR_T("MouseMove"), NR_T("MouseDown"), NR_T("MouseUp"),
                NR_T("KeyDown"), NR_T("KeyUp"), NR_T("TextInput"), NR_T("CanExecuteRoutedCommand"),
                NR_T("ExecuteRoutedCommand")},
            {NR_T("Normal"), NR_T("MouseOver"), NR_T("Pressed"), NR_T("Disabled")}},
        {NR_T("ContentPresenter"), NR_T("UIElement"), true, {}, {}, {}},
        {NR_T("RootFrame"), NR_T("ContentControl"), true, {}, {}, {}},
        {NR_T("ButtonChrome"), NR_T("Decorator"), true, {plain(NR_T("IsMouseOver"), Variant(false))}, {}, {}},
        {NR_T("UIButton"), NR_T("ContentControl"), true, {}, {NR_T("Click")}, {NR_T("IsMouseOver")}},
        {NR_T("Nerova::DragEventArgs"), NR_T("RoutedEventArgs"), false, {}, {}, {}},
        {NR_T("Thumb"), NR_T("Control"), true, {plain(NR_T("IsDragging"), Variant(false))},
            {NR_T("DragStarted"), NR_T("DragDelta"), NR_T("DragCompleted"), NR_T("DragCanceled")}, {}},
        {NR_T("ThumbChrome"), NR_T("UIElement"), true, {}, {}, {}},
        {NR_T("Track"), NR_T("Control"), true,
            {plain(NR_T("Value"), Variant(0.0f)), plain(NR_T("Minimum"), Variant(0.0f)),
                plain(NR_T("Maximum"), Variant(0.0f)), plain(NR_T("Orientation"), Variant(0)),
                withCallback(NR_T("DecreaseButton"), Variant(0)), withCallback(NR_T("Thumb"), Variant(0)),
                withCallback(NR_T("IncreaseButton"), Variant(0))},
            {}, {}},
        {NR_T("Panel"), NR_T("UIElement"), true, {}, {}, {}},
        {NR_T("PilePanel"), NR_T("Panel"), true, {}, {}, {}},
        {NR_T("ColumnDefinition"), NR_T("CoreObject"), true,
            {plain(NR_T("Width"), Variant(infinity)), plain(NR_T("MinWidth"), Variant(0.0f)),
                plain(NR_T("MaxWidth"), Variant(largest))},
            {}, {}},
        {NR_T("RowDefinition"), NR_T("CoreObject"), true,
            {plain(NR_T("Height"), Variant(infinity)), plain(NR_T("MinHeight"), Variant(0.0f)),
                plain(NR_T("MaxHeight"), Variant(largest))},
            {}, {}},
        {NR_T("Grid"), NR_T("Panel"), true, {list(NR_T("ColumnDefinitions")), list(NR_T("RowDefinitions"))},
            {}, {}},
        {NR_T("Image"), NR_T("UIElement"), true,
            {plain(NR_T("Source"), Variant()), plain(NR_T("SourceRect"), Variant(Rect{}))}, {}, {}},
        {NR_T("Nerova::ScrollEventArgs"), NR_T("RoutedEventArgs"), false, {}, {}, {}},
        {NR_T("ScrollBar"), NR_T("Control"), true,
            {plain(NR_T("Value"), Variant(0.0f)), plain(NR_T("Orientation"), Variant(0))}, {NR_T("Scroll")},
            {NR_T("PART_Track")}},
        {NR_T("ScrollContentPresenter"), NR_T("ContentPresenter"), true, {}, {}, {}},
        {NR_T("ScrollViewer"), NR_T("ContentControl"), true, {}, {},
            {NR_T("PART_ScrollContentPresenter"), NR_T("PART_VerticalScrollBar"),
                NR_T("PART_HorizontalScrollBar")}},
        {NR_T("StackPanel"), NR_T("Panel"), true, {plain(NR_T("Orientation"), Variant(1))}, {}, {}},
        {NR_T("ItemsPresenter"), NR_T("UIElement"), true, {}, {}, {}},
        {NR_T("ItemsControlItem"), NR_T("ContentControl"), true, {}, {}, {}},
        {NR_T("ItemsControl"), NR_T("Control"), true,
            {plain(NR_T("ItemsPanelTemplate"), Variant(0)), plain(NR_T("GroupStyle"), Variant(0))}, {}, {}},
        {NR_T("GroupItem"), NR_T("ItemsControl"), true, {plain(NR_T("Header"), Variant(0))}, {}, {}},
        {NR_T("ListBoxItem"), NR_T("ItemsControlItem"), true, {}, {}, {}},
        {NR_T("ListBoxItemList"), NR_T("CoreObject"), false, {}, {}, {}},
        {NR_T("ListBoxChrome"), NR_T("Decorator"), true, {}, {}, {}},
        {NR_T("ListBox"), NR_T("ItemsControl"), true, {}, {}, {}},
        {NR_T("TextBlock"), NR_T("UIElement"), true, {withCallback(NR_T("Text"), Variant(String()))}, {}, {}},
        {NR_T("Shape"), NR_T("UIElement"), true, {plain(NR_T("FillBrush"), Variant(0))}, {}, {}},
        {NR_T("Rectangle"), NR_T("Shape"), true, {}, {}, {}},
        {NR_T("GUIContext"), NR_T("CoreObject"), false, {}, {}, {}},
        {NR_T("Control"), NR_T("UIElement"), true,
            {withCallback(NR_T("Background"), Variant(0)), withCallback(NR_T("Foreground"), Variant(0)),
                withCallback(NR_T("Template"), Variant(0)),
                {NR_T("VisualStateGroups"), Variant(0), Options::None, Callback::None, Kind::List},
                inherited(NR_T("FontFamily"), Variant(String())), inherited(NR_T("FontSize"), Variant(20)),
                inherited(NR_T("IsFontBold"), Variant(false)),
                inherited(NR_T("IsFontItalic"), Variant(false)),
                inherited(NR_T("IsFontAntiAlias"), Variant(true))},
            {NR_T("MouseDoubleClick")}, {}},
        {NR_T("ContentControl"), NR_T("Control"), true, {}, {}, {}},
        {NR_T("Decorator"), NR_T("UIElement"), true, {}, {}, {}},
        {NR_T("UIElementCollection"), NR_T("CoreObject"), false, {}, {}, {}},
    };
    return records;
}

// In load order. The attached property test pairs this array by index with the registry's entries
// and with its own list of published pointers, so all three must keep the same order.
const TChar* const attachedNames[] = {NR_T("Column"), NR_T("ColumnSpan"), NR_T("Row"), NR_T("RowSpan")};

// Strict equality for default values: the type is compared first and nothing is converted. A
// property registered with the integer 0 does not match an expected 0.0f, which catches a default
// of the wrong type as well as one of the wrong value.
bool sameValue(const Variant& a, const Variant& b)
{
    if (a.getType() != b.getType()) {
        return false;
    }
    switch (a.getType()) {
    case VariantType::Null:
        return true;
    case VariantType::Bool:
        return a.getBool() == b.getBool();
    case VariantType::Int:
        return a.getInt() == b.getInt();
    case VariantType::Float:
        // NaN is unequal to itself, so two NaN defaults need the second test to count as the same.
        // Infinity needs no such help, since infinity == infinity holds.
        return a.getFloat() == b.getFloat() || (std::isnan(a.getFloat()) && std::isnan(b.getFloat()));
    case VariantType::String:
        return a.getString() == b.getString();
    case VariantType::SizeF:
        return a.getSizeF().width == b.getSizeF().width && a.getSizeF().height == b.getSizeF().height;
    case VariantType::Rect: {
        Rect x = a.getRect(), y = b.getRect();
        return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height;
    }
    case VariantType::ThicknessF: {
        ThicknessF x = a.getThicknessF(), y = b.getThicknessF();
        return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
    }
    default:
        // The remaining types are compared by object pointer, that is by identity: two separate
        // objects with equal contents count as different.
        return a.getObject() == b.getObject();
    }
}

// The registry's entries of one kind, in load order.
std::vector<const LoadTimeRegistry::Entry*> entriesOf(LoadTimeKind kind)
{
    const LoadTimeRegistry& registry = LoadTimeRegistry::getLoaded();
    std::vector<const LoadTimeRegistry::Entry*> found;
    for (int i = 0; i < registry.getCount(); ++i) {
        if (registry.getEntry(i).kind == kind) {
            // Stores the address of the registry's own entry, not a copy, and the ascending index
            // keeps the load order that callers rely on when they match by position.
            found.push_back(&registry.getEntry(i));
        }
    }
    return found;
}

// The GUI's records: the first 42 type records the routine built (the
// document records follow them).
std::vector<TypeInfo*> guiRecords()
{
    std::vector<TypeInfo*> records;
    for (const LoadTimeRegistry::Entry* entry : entriesOf(LoadTimeKind::TypeRecord)) {
        // Takes no more records than the table has, which cuts off the document records. If too
        // few were built the result is simply shorter, and the caller's size check reports it.
        if (records.size() < expectedRecords().size()) {
            // The cast itself checks nothing. It is right because entriesOf has already selected
            // the entries whose kind is TypeRecord.
            records.push_back(static_cast<TypeInfo*>(entry->object));
        }
    }
    return records;
}

} // namespace

TEST(GUIRegistrations, EveryRecordWithItsBasePropertiesAndEvents)
{
    const std::vector<TypeInfo*> records = guiRecords();
    // Has to stop the test on failure, because the loop below uses one index for both lists. As
    // guiRecords caps its result, a mismatch here means that records are absent.
    ASSERT_EQ(records.size(), expectedRecords().size());

    // The two bases that are not among the GUI's records. Without them the lookup of Setter's base
    // or MouseEventArgs' base would find nothing.
    std::map<Text, TypeInfo*> byName = {
        {NR_T("CoreObject"), CoreObject::getCoreObjectTypeInfo()},
        {NR_T("RoutedEventArgs"), RoutedEventArgs::getClassTypeInfo()},
    };
    for (TypeInfo* record : records) {
        // The map is filled completely before any base is checked, since a base may be built later
        // than the class that names it: RootFrame is the ninth record and its base ContentControl
        // the fortieth.
        byName[textOf(record->getName())] = record;
    }

    for (size_t i = 0; i < records.size(); ++i) {
        const ExpectedRecord& expected = expectedRecords()[i];
        TypeInfo* record = records[i];
        SCOPED_TRACE(narrow(expected.name));
        EXPECT_EQ(textOf(record->getName()), expected.name);
        // Must come before the lookup with [], which would insert a null pointer for an unknown
        // name and compare the base with that.
        ASSERT_TRUE(byName.count(expected.base));
        EXPECT_EQ(record->getBase(), byName[expected.base]);
        EXPECT_NE(record->getFlagWordAccessor(), nullptr);

        const Array<Property*>& properties = record->getProperties();
        // Guards the indexing of expected.properties below, and also fails if a record holds more
        // properties than the table lists.
        ASSERT_EQ(properties.getCount(), static_cast<int>(expected.properties.size()));
        for (int p = 0; p < properties.getCount(); ++p) {
            const ExpectedProperty& want = expected.properties[static_cast<size_t>(p)];
            Property* property = properties[p];
            SCOPED_TRACE(narrow(want.name));
            EXPECT_EQ(textOf(property->getName()), want.name);
            // A registered property's index is its position in its owner's own list. Bases do not
            // shift it, so the numbering starts at 0 again in each record.
            EXPECT_EQ(property->getIndex(), p);
            EXPECT_TRUE(property->isRegistered());
            EXPECT_FALSE(property->isAttached());
            EXPECT_EQ(property->getOwner(), record);
            EXPECT_TRUE(property->hasGetter());
            EXPECT_NE(property->getInstanceDataAccessor(), nullptr);
            EXPECT_EQ(property->isList(), want.kind == Kind::List);
            PropertyMetadata* metadata = property->getMetadata();
            // Stops here on a null pointer, as the next checks read through it.
            ASSERT_NE(metadata, nullptr);
            EXPECT_TRUE(sameValue(metadata->getDefaultValue(), want.defaultValue));
            EXPECT_EQ(metadata->inherits(), want.options == Options::Inherits);
            EXPECT_EQ(metadata->getCallbackWrapper() != nullptr, want.callback == Callback::Present);
        }

        const Array<RoutedEvent*>& events = record->getRoutedEvents();
        ASSERT_EQ(events.getCount(), static_cast<int>(expected.events.size()));
        for (int e = 0; e < events.getCount(); ++e) {
            // Events are matched by position too, so two events registered in swapped order fail
            // even though both names are there.
            EXPECT_EQ(textOf(events[e]->getName()), expected.events[static_cast<size_t>(e)]);
            EXPECT_TRUE(events[e]->isRegistered());
        }
    }
}

TEST(GUIRegistrations, BaseChainsEndAtCoreObject)
{
    std::vector<Text> chain;
    // Follows the bases until one is null. The comparison below thus also proves that CoreObject
    // has no base, because a further link would make the chain longer than six names.
    for (TypeInfo* record = ListBoxItem::getClassTypeInfo(); record; record = record->getBase()) {
        chain.push_back(textOf(record->getName()));
    }
    const std::vector<Text> expected = {NR_T("ListBoxItem"), NR_T("ItemsControlItem"), NR_T("ContentControl"),
        NR_T("Control"), NR_T("UIElement"), NR_T("CoreObject")};
    EXPECT_EQ(chain, expected);

    // Every record reaches CoreObject.
    for (TypeInfo* record : guiRecords()) {
        EXPECT_TRUE(record->isKindOf(CoreObject::getCoreObjectTypeInfo()))
            << narrow(textOf(record->getName()));
    }
}

TEST(GUIRegistrations, GridsAttachedPropertiesAreReachableOnlyThroughTheirPointers)
{
    const std::vector<const LoadTimeRegistry::Entry*> attached = entriesOf(LoadTimeKind::AttachedProperty);
    // Counts over the whole registry, not just the GUI part, so an attached property registered by
    // any later group would fail here as well. The fixed bound of the loop below depends on this
    // count.
    ASSERT_EQ(attached.size(), 4u);
    StaticAttachedProperty* const published[] = {
        Grid::ColumnProperty, Grid::ColumnSpanProperty, Grid::RowProperty, Grid::RowSpanProperty};
    for (size_t i = 0; i < 4; ++i) {
        auto* property = static_cast<StaticAttachedProperty*>(attached[i]->object);
        SCOPED_TRACE(narrow(attachedNames[i]));
        // Compares addresses: the static pointer of Grid must name the very object that the
        // registry recorded, not an equal one.
        EXPECT_EQ(property, published[i]);
        EXPECT_EQ(textOf(property->getName()), attachedNames[i]);
        EXPECT_EQ(property->getOwner(), Grid::getClassTypeInfo());
        EXPECT_TRUE(property->isAttached());
        EXPECT_FALSE(property->isRegistered());
        // All four share index 0, so the index of an attached property says nothing about its
        // position. In Grid's own list, index 0 belongs to ColumnDefinitions.
        EXPECT_EQ(property->getIndex(), 0);
        ASSERT_NE(property->getMetadata(), nullptr);
        EXPECT_TRUE(sameValue(property->getMetadata()->getDefaultValue(), Variant(0)));
        EXPECT_FALSE(property->getMetadata()->inherits());
        EXPECT_EQ(property->getMetadata()->getCallbackWrapper(), nullptr);
        const Array<Property*>& gridProperties = Grid::getClassTypeInfo()->getProperties();
        for (int p = 0; p < gridProperties.getCount(); ++p) {
            // Going through Grid's property list must not lead to an attached property, which
            // leaves the static pointers as the way to reach it from Grid.
            EXPECT_NE(gridProperties[p], property);
        }
    }
}

TEST(GUIRegistrations, PublishedPointersAndTypeGettersNameTheRegisteredObjects)
{
    struct Published {
        const Property* property;
        TypeInfo* owner;
        int index;
    };
    // A sample with first, middle and last positions. The indexes follow the order in
    // expectedRecords: Control lists Background first and FontSize sixth, so they are 0 and 5.
    // Adding a property before one of these means changing both places.
    const Published properties[] = {
        {UIElement::SizeProperty, UIElement::getClassTypeInfo(), 0},
        {UIElement::IsHitTestProperty, UIElement::getClassTypeInfo(), 6},
        {Track::ThumbProperty, Track::getClassTypeInfo(), 5},
        {Grid::RowDefinitionsProperty, Grid::getClassTypeInfo(), 1},
        {TextBlock::TextProperty, TextBlock::getClassTypeInfo(), 0},
        {Shape::FillBrushProperty, Shape::getClassTypeInfo(), 0},
        {Control::BackgroundProperty, Control::getClassTypeInfo(), 0},
        {Control::FontSizeProperty, Control::getClassTypeInfo(), 5},
        {Control::IsFontAntiAliasProperty, Control::getClassTypeInfo(), 8},
    };
    for (const Published& p : properties) {
        // A pointer that the load-time routine did not fill would still be null, and is reported
        // as such before the list is consulted.
        ASSERT_NE(p.property, nullptr);
        EXPECT_EQ(p.owner->getProperties()[p.index], p.property);
    }
    struct PublishedEvent {
        const RoutedEvent* event;
        TypeInfo* owner;
        int index;
    };
    // The indexes count within the owner's own events. UIElement has ten, so ExecuteRoutedCommand,
    // its last, is at 9.
    const PublishedEvent events[] = {
        {UIElement::MouseEnterEvent, UIElement::getClassTypeInfo(), 0},
        {UIElement::MouseDownEvent, UIElement::getClassTypeInfo(), 3},
        {UIElement::ExecuteRoutedCommandEvent, UIElement::getClassTypeInfo(), 9},
        {UIButton::ClickEvent, UIButton::getClassTypeInfo(), 0},
        {Thumb::DragCanceledEvent, Thumb::getClassTypeInfo(), 3},
        {ScrollBar::ScrollEvent, ScrollBar::getClassTypeInfo(), 0},
        {Control::MouseDoubleClickEvent, Control::getClassTypeInfo(), 0},
    };
    for (const PublishedEvent& e : events) {
        ASSERT_NE(e.event, nullptr);
        EXPECT_EQ(e.owner->getRoutedEvents()[e.index], e.event);
    }

    // Shape's record is built after Rectangle's, which links to it anyway.
    EXPECT_EQ(Rectangle::getClassTypeInfo()->getBase(), Shape::getClassTypeInfo());
    const std::vector<TypeInfo*> records = guiRecords();
    // Gives the record's place in load order, or records.size() if it is not there. A result below
    // the size, as tested further down, therefore means that the record was found.
    auto position = [&](TypeInfo* record) {
        return std::find(records.begin(), records.end(), record) - records.begin();
    };
    EXPECT_LT(position(Rectangle::getClassTypeInfo()), static_cast<long>(records.size()));
    EXPECT_LT(position(Shape::getClassTypeInfo()), position(Rectangle::getClassTypeInfo()));
    EXPECT_EQ(records[static_cast<size_t>(position(Panel::getClassTypeInfo()))], Panel::getClassTypeInfo());
    // For these classes the type getter must return a record from the registry's list. A getter
    // with a separate record of its own would give the position 42 and fail.
    for (TypeInfo* getter :
        {UIElement::getClassTypeInfo(), ContentPresenter::getClassTypeInfo(), Panel::getClassTypeInfo(),
            ItemsControl::getClassTypeInfo(), ItemsControlItem::getClassTypeInfo(),
            Control::getClassTypeInfo(), ContentControl::getClassTypeInfo(), Decorator::getClassTypeInfo()}) {
        EXPECT_LT(position(getter), static_cast<long>(records.size()));
    }

    // Only the five font properties of Control inherit.
    int inheriting = 0;
    for (TypeInfo* record : records) {
        const Array<Property*>& list = record->getProperties();
        for (int i = 0; i < list.getCount(); ++i) {
            if (list[i]->getMetadata()->inherits()) {
                ++inheriting;
                EXPECT_EQ(record, Control::getClassTypeInfo());
                // FontFamily is at index 4 and begins the font properties, after Background,
                // Foreground, Template and VisualStateGroups.
                EXPECT_GE(list[i]->getIndex(), 4);
            }
        }
    }
    // The checks in the loop run only for properties that inherit, so they would pass if none did.
    // The total makes sure that all five are there.
    EXPECT_EQ(inheriting, 5);
}

// The whole load order of the GUI part, kind by kind: brushes first, then
// each group as record, type name, property and metadata pairs (Grid's
// attached properties metadata first), events, then its other names.
TEST(GUIRegistrations, TheGroupsRunInTheirOrder)
{
    // Starts with the seven brushes that precede the first type record. The rest is derived from
    // the table, so a change there carries over to this test.
    std::vector<LoadTimeKind> expected(7, LoadTimeKind::Brush);
    std::vector<Text> expectedNames;
    for (const ExpectedRecord& record : expectedRecords()) {
        expected.push_back(LoadTimeKind::TypeRecord);
        if (record.hasNameStatic) {
            expected.push_back(LoadTimeKind::Name);
            expectedNames.push_back(record.name);
        }
        // StackPanel, for instance, adds TypeRecord, Name, Property and Metadata, in this order.
        // The property comes before its metadata.
        for (size_t i = 0; i < record.properties.size(); ++i) {
            expected.push_back(LoadTimeKind::Property);
            expected.push_back(LoadTimeKind::Metadata);
        }
        // Grid's group is the longest special case: its record and name, two pairs for the list
        // properties, then these four reversed pairs, fourteen entries in all.
        if (Text(record.name) == NR_T("Grid")) {
            for (int i = 0; i < 4; ++i) {
                expected.push_back(LoadTimeKind::Metadata);
                expected.push_back(LoadTimeKind::AttachedProperty);
            }
        }
        expected.insert(expected.end(), record.events.size(), LoadTimeKind::RoutedEvent);
        // These names follow the events. UIButton thus adds TypeRecord, Name, RoutedEvent and
        // Name, and its two names are UIButton and IsMouseOver.
        for (const TChar* name : record.laterNames) {
            expected.push_back(LoadTimeKind::Name);
            expectedNames.push_back(name);
        }
    }

    const LoadTimeRegistry& registry = LoadTimeRegistry::getLoaded();
    // More entries are allowed, as other groups follow the GUI's. Fewer would let the loop below
    // ask for an index past the end.
    ASSERT_GE(registry.getCount(), static_cast<int>(expected.size()));
    std::vector<LoadTimeKind> actual;
    std::vector<Text> actualNames;
    for (size_t i = 0; i < expected.size(); ++i) {
        const LoadTimeRegistry::Entry& entry = registry.getEntry(static_cast<int>(i));
        actual.push_back(entry.kind);
        if (entry.kind == LoadTimeKind::Name) {
            // The object behind a Name entry is the String constant itself. Kinds alone would not
            // show two names in swapped places, so the texts are collected separately.
            actualNames.push_back(textOf(*static_cast<String*>(entry.object)));
        }
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actualNames, expectedNames);
}

// The records are in each deliverable: the registered names are in its
// file, in the flavour's own text encoding.
TEST(GUIRegistrations, TheDeliverableHoldsTheRegisteredNames)
{
#if NEROVA_UNICODE
    const std::string path = std::string(NEROVA_BINARY_DIR) + "/bindings/C_API/libNerovaC_x86uMT.so";
#else
    const std::string path = std::string(NEROVA_BINARY_DIR) + "/bindings/C_API/libNerovaC_x86MT.so";
#endif
    // Binary mode keeps the bytes as they are in the file, which the search for encoded names
    // needs.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A build without this library skips the test instead of failing it, so a skip says
        // nothing about the names.
        GTEST_SKIP() << "no deliverable at " << path;
    }
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function named bytes.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto encoded = [](const Text& text) {
        // The names are ASCII: as UTF-16 little-endian units or as bytes,
        // each with its terminator.
        std::string out;
        for (TChar c : text) {
            out.push_back(static_cast<char>(c));
            // With two-byte characters "Row" becomes R 0 o 0 w 0 and the terminator 0 0, eight
            // bytes. With one-byte characters it is four: R o w 0.
            if (sizeof(TChar) == 2) {
                out.push_back('\0');
            }
        }
        // One whole character of zeros. Thanks to it a search for "Row" is not satisfied by the
        // start of "RowSpan".
        out.append(sizeof(TChar), '\0');
        return out;
    };
    // Names that occur in several records, such as Orientation, are searched for more than once,
    // which does no harm.
    std::vector<Text> names;
    for (const ExpectedRecord& record : expectedRecords()) {
        names.push_back(record.name);
        for (const ExpectedProperty& property : record.properties) {
            names.push_back(property.name);
        }
        names.insert(names.end(), record.events.begin(), record.events.end());
        names.insert(names.end(), record.laterNames.begin(), record.laterNames.end());
    }
    names.insert(names.end(), std::begin(attachedNames), std::end(attachedNames));
    for (const Text& name : names) {
        EXPECT_NE(bytes.find(encoded(name)), std::string::npos) << narrow(name);
    }
}

TEST(GUIRegistrations, EveryPropertyAndEventRefusesAnObjectOfAnotherClass)
{
    // Each accessor, changed function, instance-data slot and handler
    // invoker is made for its owner's class: on an object of any other class
    // it would read and write that object as the wrong class.
    RefPtr<CoreObject> plain(new CoreObject());
    RefPtr<ColorBrush> brush(new ColorBrush(0, 0, 0, 1));
    RefPtr<Style> style(new Style());
    RefPtr<RowDefinition> row(new RowDefinition());
    RefPtr<PilePanel> panel(new PilePanel());
    RefPtr<Thumb> thumb(new Thumb());
    // Raw pointers to objects that the RefPtrs above keep alive until the test ends. The classes
    // are spread over the hierarchy so that a record finds at least one object foreign to it.
    const std::vector<CoreObject*> pool = {
        plain.get(), brush.get(), style.get(), row.get(), panel.get(), thumb.get()};
    RoutedEventArgs eventArgs;
    int refusals = 0;
    // Covers all type records in the registry, including those after the GUI's part.
    for (const LoadTimeRegistry::Entry* entry : entriesOf(LoadTimeKind::TypeRecord)) {
        TypeInfo* record = static_cast<TypeInfo*>(entry->object);
        SCOPED_TRACE(narrow(textOf(record->getName())));
        // Null is tried for each record and must be refused with the same exception as an object
        // of the wrong class.
        std::vector<CoreObject*> foreign = {nullptr};
        for (CoreObject* object : pool) {
            // Objects of a derived class are left out too, since they are valid targets. For
            // UIElement this removes panel and thumb, while plain, style and row stay.
            if (!object->getTypeInfo()->isKindOf(record)) {
                foreign.push_back(object);
            }
        }
        // Null alone is not enough: at least one real object must be foreign. A record for
        // CoreObject itself would fail here, because the whole pool derives from it.
        ASSERT_GT(foreign.size(), 1u);
        const Array<Property*>& properties = record->getProperties();
        for (int p = 0; p < properties.getCount(); ++p) {
            Property* property = properties[p];
            SCOPED_TRACE(narrow(textOf(property->getName())));
            // The property's own default is used as the value, so that a refusal points to the
            // target and not to a value of the wrong type.
            const Variant value = property->getMetadata()->getDefaultValue();
            for (CoreObject* target : foreign) {
                SCOPED_TRACE(target ? narrow(textOf(target->getTypeInfo()->getName())) : "null");
                EXPECT_THROW(property->setValue(target, value), InvalidOperationException);
                EXPECT_THROW(property->getValue(target), InvalidOperationException);
                EXPECT_THROW(property->getInstanceData(target), InvalidOperationException);
                if (property->isList()) {
                    EXPECT_THROW(property->addItem(target, Variant()), InvalidOperationException);
                }
                // These two calls are made on the target itself, which rules out null.
                if (target) {
                    EXPECT_THROW(
                        target->raisePropertyChanged(property, value, value), InvalidOperationException);
                    // Comes after the refused setValue and checks that it left no value stored on
                    // the object.
                    EXPECT_FALSE(target->hasLocalValue(property));
                }
                // Counts one for each pair of member and target, however many calls were tried on
                // it.
                ++refusals;
            }
        }
        const Array<RoutedEvent*>& events = record->getRoutedEvents();
        for (int e = 0; e < events.getCount(); ++e) {
            SCOPED_TRACE(narrow(textOf(events[e]->getName())));
            for (CoreObject* target : foreign) {
                EXPECT_THROW(events[e]->callHandlers(target, &eventArgs), InvalidOperationException);
                ++refusals;
            }
        }
    }
    // Guards against loops that ran over nothing. UIElement alone has 17 properties and events and
    // at least four foreign targets, which makes 68 or more.
    EXPECT_GT(refusals, 200);
    // The objects must come out unchanged: the brush still has the red value it was constructed
    // with, and the thumb has gained no visual parent.
    EXPECT_FLOAT_EQ(brush->getRed(), 0.0f);
    EXPECT_EQ(thumb->getVisualParent(), nullptr);
}
