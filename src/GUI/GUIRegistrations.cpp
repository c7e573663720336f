// The GUI's load-time registrations, one group per class in the order the
// groups must run. Every record, descriptor, metadata and name lives in
// static storage here, so its address is fixed before it is built: a record
// may name a base whose group runs later.
#include <Nerova/GUI/GUIRegistrations.h>

#include <Nerova/EventArgs.h>
#include <Nerova/GUI/ButtonBase.h>
#include <Nerova/GUI/ButtonChrome.h>
#include <Nerova/GUI/ColumnDefinition.h>
#include <Nerova/GUI/ContentControl.h>
#include <Nerova/GUI/ContentPresenter.h>
#include <Nerova/GUI/Control.h>
#include <Nerova/GUI/ControlTemplate.h>
#include <Nerova/GUI/Decorator.h>
#include <Nerova/GUI/DragEventArgs.h>
#include <Nerova/GUI/GUIContext.h>
#include <Nerova/GUI/Grid.h>
#include <Nerova/GUI/GroupItem.h>
#include <Nerova/GUI/Image.h>
#include <Nerova/GUI/ItemsControl.h>
#include <Nerova/GUI/ItemsControlItem.h>
#include <Nerova/GUI/ItemsPresenter.h>
#include <Nerova/GUI/KeyEventArgs.h>
#include <Nerova/GUI/ListBox.h>
#include <Nerova/GUI/ListBoxChrome.h>
#include <Nerova/GUI/ListBoxItem.h>
#include <Nerova/GUI/ListBoxItemList.h>
#include <Nerova/GUI/MouseEventArgs.h>
#include <Nerova/GUI/Panel.h>
#include <Nerova/GUI/PilePanel.h>
#include <Nerova/GUI/Rectangle.h>
#include <Nerova/GUI/RootFrame.h>
#include <Nerova/GUI/RowDefinition.h>
#include <Nerova/GUI/ScrollBar.h>
#include <Nerova/GUI/ScrollContentPresenter.h>
#include <Nerova/GUI/ScrollEventArgs.h>
#include <Nerova/GUI/ScrollViewer.h>
#include <Nerova/GUI/Setter.h>
#include <Nerova/GUI/Shape.h>
#include <Nerova/GUI/StackPanel.h>
#include <Nerova/GUI/Style.h>
#include <Nerova/GUI/TextBlock.h>
#include <Nerova/GUI/Thumb.h>
#include <Nerova/GUI/ThumbChrome.h>
#include <Nerova/GUI/Track.h>
#include <Nerova/GUI/Trigger.h>
#include <Nerova/GUI/TriggerBase.h>
#include <Nerova/GUI/UIButton.h>
#include <Nerova/GUI/UIElement.h>
#include <Nerova/GUI/UIElementCollection.h>
#include <Nerova/GUI/VisualStateGroup.h>
#include <Nerova/Graphics/Brush.h>
#include <Nerova/PropertyRegistration.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace Nerova {

namespace {

using Registration::Accessors;
using RecordStorage = LoadTimeStorage<TypeInfo>;
using NameStorage = LoadTimeStorage<String>;
using EventStorage = LoadTimeStorage<StaticTypedRoutedEvent>;

// Pairs the descriptor with its metadata, so one member reserves all the storage that
// Group::property needs for a property. T must match the type of the field behind the property, or
// the registration does not compile.
template <typename T>
struct PropertyStorage {
    LoadTimeStorage<TypedProperty<T>> descriptor;
    LoadTimeStorage<PropertyMetadata> metadata;
};

// Counterpart of PropertyStorage for attached properties. The descriptor has no value type here,
// as no field of a fixed type stands behind it; the default is passed as a Variant.
struct AttachedPropertyStorage {
    LoadTimeStorage<StaticAttachedProperty> descriptor;
    LoadTimeStorage<PropertyMetadata> metadata;
};

// ---- accessors, made from member pointers -------------------------------

template <typename M>
struct MemberOf;
// Splits a pointer-to-member type into its class and its value type: float Track::* gives Track
// and float. The primary template has no definition, so passing something other than a member
// pointer fails to compile instead of picking a wrong type.
template <typename C, typename T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

// Gives the class that declares the member, which need not be the class named in the expression:
// for a member inherited from a base, the language makes the pointer type name the base. Casts
// built on this alias go to the declaring class.
template <auto Member>
using ClassOf = typename MemberOf<decltype(Member)>::Class;
// Gives the type of the field itself, so the accessors made from a member follow along when the
// field's type changes, and a mismatch with the storage shows up at compile time.
template <auto Member>
using TypeOf = typename MemberOf<decltype(Member)>::Type;

// Each flag member gets a function of its own, because an accessor is called with nothing but the
// object. It returns the word's address, which CoreObject::hasLocalValue reads through. The cast
// is unchecked: the object must be of the class that declares the member.
template <auto Flags>
std::uint32_t* flagWordOf(CoreObject* object)
{
    return &(static_cast<ClassOf<Flags>*>(object)->*Flags);
}

template <auto Slots, int Index>
std::shared_ptr<PropertyInstanceData>* instanceDataOf(CoreObject* object)
{
    // The parentheses are needed because [] binds tighter than ->*. The array member is selected
    // first, then the entry, and last its address is taken. With Index 2 the result is the address
    // of the third slot, not a copy of the shared_ptr in it.
    return &(static_cast<ClassOf<Slots>*>(object)->*Slots)[Index];
}

// Values, strings, variants and brush handles: assignment stores them (a
// string shares its core, a variant copies, a handle counts its brush).
template <auto Member>
void storeValue(CoreObject* object, TypeOf<Member> value)
{
    static_cast<ClassOf<Member>*>(object)->*Member = value;
}

// Returns the field by value. For a property that holds an object pointer this is the bare pointer
// without an added reference, so a caller that wants to keep the object must add its own.
template <auto Member>
TypeOf<Member> loadValue(CoreObject* object)
{
    return static_cast<ClassOf<Member>*>(object)->*Member;
}

// Object pointers: the element keeps one reference to what it holds.
template <auto Member>
void storeCounted(CoreObject* object, TypeOf<Member> value)
{
    TypeOf<Member>& held = static_cast<ClassOf<Member>*>(object)->*Member;
    // The new reference is taken before the old one is released. Storing the object that is
    // already held, with a count of 1, goes from 1 to 2 and back to 1; the other order would reach
    // 0 and end the object while it is being stored. Null is accepted on both sides, as the first
    // value or to clear the field.
    if (value) {
        value->addRef();
    }
    if (held) {
        held->release();
    }
    held = value;
}

// Bundles the four functions a property needs: setter, getter, change function and instance-data
// slot. Member fixes the value type, while Slots fixes the class for which the metadata callback
// is called. Index must be unique among the properties that use the same array.
template <auto Member, auto Slots, int Index>
Accessors<TypeOf<Member>> valueAccessors()
{
    return {&storeValue<Member>, &loadValue<Member>, &Registration::callMetadataCallback<ClassOf<Slots>>,
        &instanceDataOf<Slots, Index>};
}

// Differs from valueAccessors only in the setter. It is meant for fields that are plain pointers
// to counted objects. A field that counts by itself, such as RefPtr<Brush>, goes through
// valueAccessors instead, as it would otherwise be counted twice.
template <auto Member, auto Slots, int Index>
Accessors<TypeOf<Member>> countedAccessors()
{
    return {&storeCounted<Member>, &loadValue<Member>, &Registration::callMetadataCallback<ClassOf<Slots>>,
        &instanceDataOf<Slots, Index>};
}

// ---- one class's group ---------------------------------------------------

class Group {
public:
    // The record is defined in the constructor, before any chained call, so the properties and
    // events of the chain already have their owner. The calls of one chain then run from left to
    // right, which fixes the order in which they reach the registry.
    Group(LoadTimeRegistry& registry, RecordStorage& record, const TChar* name, TypeInfo* base,
        TypeInfo::FlagWordAccessor flagWord) :
        m_registry(registry),
        m_record(Registration::defineRecord(registry, record, name, base, flagWord))
    { }

    // The text goes into the registry and its storage only and is not tied to the record. Having
    // it in the chain merely fixes its place among the group's other registrations.
    Group& name(NameStorage& storage, const TChar* text)
    {
        Registration::defineName(m_registry, storage, text);
        return *this;
    }

    // T is deduced from the storage, the published pointer and the accessors alike, so all three
    // must agree or the call does not compile. The trailing arguments go on to the metadata: the
    // default value first, then optionally the property options and a change callback.
    template <typename T, typename... MetadataArgs>
    Group& property(PropertyStorage<T>& storage, TypedProperty<T>*& published, const TChar* name,
        const Accessors<T>& accessors, MetadataArgs&&... metadataArgs)
    {
        Registration::defineProperty(m_registry, storage.descriptor, published, m_record, name, accessors,
            storage.metadata, std::forward<MetadataArgs>(metadataArgs)...);
        return *this;
    }

    // Takes no accessors, unlike property: no field, flag word or instance-data slot of the owner
    // is named for an attached value.
    Group& attached(AttachedPropertyStorage& storage, StaticAttachedProperty*& published, const TChar* name,
        const Variant& defaultValue)
    {
        Registration::defineAttachedProperty(
            m_registry, storage.descriptor, published, m_record, name, storage.metadata, defaultValue);
        return *this;
    }

    // Events need no metadata and no instance-data slot. The invoker is a function compiled for
    // one event member of the class, which is how the shared descriptor finds the handlers of a
    // particular object.
    Group& event(EventStorage& storage, StaticTypedRoutedEvent*& published, const TChar* name,
        StaticTypedRoutedEvent::Invoker invoker)
    {
        Registration::defineRoutedEvent(m_registry, storage, published, m_record, name, invoker);
        return *this;
    }

private:
    LoadTimeRegistry& m_registry;
    // Owner given to each property, attached property and event of the chain. For a property it
    // also decides which flag word holds the local flag, since CoreObject::hasLocalValue asks the
    // owner for its accessor.
    TypeInfo* m_record;
};

// Pointer-valued properties declare an Int 0 default; nothing applies
// metadata defaults, the members start empty. (A function, not a static:
// the groups may run before this file's own statics are built.)
Variant noObject() { return Variant(0); }

// ---- storage -------------------------------------------------------------

RecordStorage setterRecord, triggerBaseRecord, triggerRecord, styleRecord;
RecordStorage mouseEventArgsRecord, keyEventArgsRecord;

// A class with properties or events keeps its storage together in the single instance of an
// unnamed struct. The members reserve space only; the class's group in registerAll fills them. A
// property or event added to a class needs a member here, a published pointer below and an entry
// in the group.
struct {
    RecordStorage record;
    PropertyStorage<SizeF> size;
    PropertyStorage<ThicknessF> margin;
    PropertyStorage<HorizontalAlignment> horizontalAlignment;
    PropertyStorage<VerticalAlignment> verticalAlignment;
    PropertyStorage<float> opacity;
    PropertyStorage<bool> isEnabled;
    PropertyStorage<bool> isHitTest;
    EventStorage mouseEnter, mouseLeave, mouseMove, mouseDown, mouseUp, keyDown, keyUp, textInput,
        canExecuteRoutedCommand, executeRoutedCommand;
} uiElement;

NameStorage normalName, mouseOverName, pressedName, disabledName;

RecordStorage contentPresenterRecord, rootFrameRecord;
NameStorage contentPresenterName, rootFrameName;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<bool> isMouseOver;
} buttonChrome;

struct {
    RecordStorage record;
    NameStorage name;
    EventStorage click;
    // A plain name, not a property. The IsMouseOver property itself belongs to ButtonChrome and
    // has its storage there.
    NameStorage isMouseOverName;
} uiButton;

RecordStorage dragEventArgsRecord;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<bool> isDragging;
    EventStorage dragStarted, dragDelta, dragCompleted, dragCanceled;
} thumb;

RecordStorage thumbChromeRecord;
NameStorage thumbChromeName;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<float> value, minimum, maximum;
    PropertyStorage<Orientation> orientation;
    // The value types of the three parts are bare pointers, so the references behind them are
    // managed by storeCounted, chosen through countedAccessors in the group.
    PropertyStorage<ButtonBase*> decreaseButton;
    PropertyStorage<Thumb*> thumb;
    PropertyStorage<ButtonBase*> increaseButton;
} track;

RecordStorage panelRecord, pilePanelRecord;
NameStorage panelName, pilePanelName;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<float> width, minWidth, maxWidth;
} columnDefinition;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<float> height, minHeight, maxHeight;
} rowDefinition;

struct {
    RecordStorage record;
    NameStorage name;
    // The value is a pointer to a counted list, so setting the property exchanges the whole list.
    // Changing the entries of a list does not pass through the property's setter.
    PropertyStorage<GenericCoreList<ColumnDefinition*>*> columnDefinitions;
    PropertyStorage<GenericCoreList<RowDefinition*>*> rowDefinitions;
    AttachedPropertyStorage column, columnSpan, row, rowSpan;
} grid;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<Variant> source;
    PropertyStorage<Rect> sourceRect;
} image;

RecordStorage scrollEventArgsRecord;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<float> value;
    PropertyStorage<Orientation> orientation;
    EventStorage scroll;
    NameStorage trackPartName;
} scrollBar;

RecordStorage scrollContentPresenterRecord;
NameStorage scrollContentPresenterName;

struct {
    RecordStorage record;
    NameStorage name;
    NameStorage contentPresenterPartName, verticalScrollBarPartName, horizontalScrollBarPartName;
} scrollViewer;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<Orientation> orientation;
} stackPanel;

RecordStorage itemsPresenterRecord, itemsControlItemRecord;
NameStorage itemsPresenterName, itemsControlItemName;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<ControlTemplate*> itemsPanelTemplate;
    PropertyStorage<Style*> groupStyle;
} itemsControl;

struct {
    RecordStorage record;
    NameStorage name;
    PropertyStorage<Variant> header;
} groupItem;

RecordStorage listBoxItemRecord, listBoxItemListRecord, listBoxChromeRecord, listBoxRecord;
NameStorage listBoxItemName, listBoxChromeName, listBoxName;

struct {
    RecordStorage record;
    NameStorage name;
    // The storage type is String, so the setter assigns by value and no counted accessor is
    // involved.
    PropertyStorage<String> text;
} textBlock;

struct {
    RecordStorage record;
    NameStorage name;
    // A bare Brush pointer, unlike the brush handles of Control. It therefore needs the counted
    // setter, while the handles keep their own count.
    PropertyStorage<Brush*> fillBrush;
} shape;

RecordStorage rectangleRecord, guiContextRecord;
NameStorage rectangleName;

struct {
    RecordStorage record;
    NameStorage name;
    // These handles count their brush by themselves and are stored by plain assignment. The
    // template and the list of state groups below are bare pointers, counted by storeCounted and
    // released in the Control destructor.
    PropertyStorage<RefPtr<Brush>> background, foreground;
    // Named with a suffix because template alone is a C++ keyword.
    PropertyStorage<ControlTemplate*> templateProperty;
    PropertyStorage<GenericCoreList<VisualStateGroup*>*> visualStateGroups;
    PropertyStorage<String> fontFamily;
    PropertyStorage<int> fontSize;
    PropertyStorage<bool> isFontBold, isFontItalic, isFontAntiAlias;
    EventStorage mouseDoubleClick;
} control;

RecordStorage contentControlRecord, decoratorRecord, uiElementCollectionRecord;
NameStorage contentControlName, decoratorName;

} // namespace

// ---- type getters and published pointers ----------------------------------

TypeInfo* Setter::getClassTypeInfo() { return setterRecord.get(); }
// Like its neighbours, this getter does not check whether the record is built. A group may use the
// result as a base link early, but reading the record has to wait until registerAll has reached
// the class.
TypeInfo* TriggerBase::getClassTypeInfo() { return triggerBaseRecord.get(); }
TypeInfo* Trigger::getClassTypeInfo() { return triggerRecord.get(); }
TypeInfo* Style::getClassTypeInfo() { return styleRecord.get(); }
TypeInfo* MouseEventArgs::getClassTypeInfo() { return mouseEventArgsRecord.get(); }
TypeInfo* KeyEventArgs::getClassTypeInfo() { return keyEventArgsRecord.get(); }
TypeInfo* UIElement::getClassTypeInfo() { return uiElement.record.get(); }
TypeInfo* ContentPresenter::getClassTypeInfo() { return contentPresenterRecord.get(); }
TypeInfo* RootFrame::getClassTypeInfo() { return rootFrameRecord.get(); }
TypeInfo* ButtonChrome::getClassTypeInfo() { return buttonChrome.record.get(); }
TypeInfo* UIButton::getClassTypeInfo() { return uiButton.record.get(); }
TypeInfo* DragEventArgs::getClassTypeInfo() { return dragEventArgsRecord.get(); }
TypeInfo* Thumb::getClassTypeInfo() { return thumb.record.get(); }
TypeInfo* ThumbChrome::getClassTypeInfo() { return thumbChromeRecord.get(); }
TypeInfo* Track::getClassTypeInfo() { return track.record.get(); }
TypeInfo* Panel::getClassTypeInfo() { return panelRecord.get(); }
TypeInfo* PilePanel::getClassTypeInfo() { return pilePanelRecord.get(); }
TypeInfo* ColumnDefinition::getClassTypeInfo() { return columnDefinition.record.get(); }
TypeInfo* RowDefinition::getClassTypeInfo() { return rowDefinition.record.get(); }
TypeInfo* Grid::getClassTypeInfo() { return grid.record.get(); }
TypeInfo* Image::getClassTypeInfo() { return image.record.get(); }
TypeInfo* ScrollEventArgs::getClassTypeInfo() { return scrollEventArgsRecord.get(); }
TypeInfo* ScrollBar::getClassTypeInfo() { return scrollBar.record.get(); }
TypeInfo* ScrollContentPresenter::getClassTypeInfo() { return scrollContentPresenterRecord.get(); }
TypeInfo* ScrollViewer::getClassTypeInfo() { return scrollViewer.record.get(); }
TypeInfo* StackPanel::getClassTypeInfo() { return stackPanel.record.get(); }
TypeInfo* ItemsPresenter::getClassTypeInfo() { return itemsPresenterRecord.get(); }
TypeInfo* ItemsControlItem::getClassTypeInfo() { return itemsControlItemRecord.get(); }
TypeInfo* ItemsControl::getClassTypeInfo() { return itemsControl.record.get(); }
TypeInfo* GroupItem::getClassTypeInfo() { return groupItem.record.get(); }
TypeInfo* ListBoxItem::getClassTypeInfo() { return listBoxItemRecord.get(); }
TypeInfo* ListBoxItemList::getClassTypeInfo() { return listBoxItemListRecord.get(); }
TypeInfo* ListBoxChrome::getClassTypeInfo() { return listBoxChromeRecord.get(); }
TypeInfo* ListBox::getClassTypeInfo() { return listBoxRecord.get(); }
TypeInfo* TextBlock::getClassTypeInfo() { return textBlock.record.get(); }
TypeInfo* Shape::getClassTypeInfo() { return shape.record.get(); }
TypeInfo* Rectangle::getClassTypeInfo() { return rectangleRecord.get(); }
TypeInfo* GUIContext::getClassTypeInfo() { return guiContextRecord.get(); }
TypeInfo* Control::getClassTypeInfo() { return control.record.get(); }
TypeInfo* ContentControl::getClassTypeInfo() { return contentControlRecord.get(); }
TypeInfo* Decorator::getClassTypeInfo() { return decoratorRecord.get(); }
TypeInfo* UIElementCollection::getClassTypeInfo() { return uiElementCollectionRecord.get(); }

// Null is a constant initializer and takes effect before any dynamic initialization, so it cannot
// wipe out a pointer published by a registration that runs early. Until registerAll has run, these
// pointers are null and must not be followed.
TypedProperty<SizeF>* UIElement::SizeProperty = nullptr;
TypedProperty<ThicknessF>* UIElement::MarginProperty = nullptr;
TypedProperty<HorizontalAlignment>* UIElement::HorizontalAlignmentProperty = nullptr;
TypedProperty<VerticalAlignment>* UIElement::VerticalAlignmentProperty = nullptr;
TypedProperty<float>* UIElement::OpacityProperty = nullptr;
TypedProperty<bool>* UIElement::IsEnabledProperty = nullptr;
TypedProperty<bool>* UIElement::IsHitTestProperty = nullptr;
StaticTypedRoutedEvent* UIElement::MouseEnterEvent = nullptr;
StaticTypedRoutedEvent* UIElement::MouseLeaveEvent = nullptr;
StaticTypedRoutedEvent* UIElement::MouseMoveEvent = nullptr;
StaticTypedRoutedEvent* UIElement::MouseDownEvent = nullptr;
StaticTypedRoutedEvent* UIElement::MouseUpEvent = nullptr;
StaticTypedRoutedEvent* UIElement::KeyDownEvent = nullptr;
StaticTypedRoutedEvent* UIElement::KeyUpEvent = nullptr;
StaticTypedRoutedEvent* UIElement::TextInputEvent = nullptr;
StaticTypedRoutedEvent* UIElement::CanExecuteRoutedCommandEvent = nullptr;
StaticTypedRoutedEvent* UIElement::ExecuteRoutedCommandEvent = nullptr;
TypedProperty<bool>* ButtonChrome::IsMouseOverProperty = nullptr;
StaticTypedRoutedEvent* UIButton::ClickEvent = nullptr;
TypedProperty<bool>* Thumb::IsDraggingProperty = nullptr;
StaticTypedRoutedEvent* Thumb::DragStartedEvent = nullptr;
StaticTypedRoutedEvent* Thumb::DragDeltaEvent = nullptr;
StaticTypedRoutedEvent* Thumb::DragCompletedEvent = nullptr;
StaticTypedRoutedEvent* Thumb::DragCanceledEvent = nullptr;
TypedProperty<float>* Track::ValueProperty = nullptr;
TypedProperty<float>* Track::MinimumProperty = nullptr;
TypedProperty<float>* Track::MaximumProperty = nullptr;
TypedProperty<Orientation>* Track::OrientationProperty = nullptr;
TypedProperty<ButtonBase*>* Track::DecreaseButtonProperty = nullptr;
TypedProperty<Thumb*>* Track::ThumbProperty = nullptr;
TypedProperty<ButtonBase*>* Track::IncreaseButtonProperty = nullptr;
TypedProperty<float>* ColumnDefinition::WidthProperty = nullptr;
TypedProperty<float>* ColumnDefinition::MinWidthProperty = nullptr;
TypedProperty<float>* ColumnDefinition::MaxWidthProperty = nullptr;
TypedProperty<float>* RowDefinition::HeightProperty = nullptr;
TypedProperty<float>* RowDefinition::MinHeightProperty = nullptr;
TypedProperty<float>* RowDefinition::MaxHeightProperty = nullptr;
TypedProperty<GenericCoreList<ColumnDefinition*>*>* Grid::ColumnDefinitionsProperty = nullptr;
TypedProperty<GenericCoreList<RowDefinition*>*>* Grid::RowDefinitionsProperty = nullptr;
// Published with the attached type, which keeps these four apart from the typed properties: they
// describe the cell of a child rather than a field of the grid.
StaticAttachedProperty* Grid::ColumnProperty = nullptr;
StaticAttachedProperty* Grid::ColumnSpanProperty = nullptr;
StaticAttachedProperty* Grid::RowProperty = nullptr;
StaticAttachedProperty* Grid::RowSpanProperty = nullptr;
TypedProperty<Variant>* Image::SourceProperty = nullptr;
TypedProperty<Rect>* Image::SourceRectProperty = nullptr;
TypedProperty<float>* ScrollBar::ValueProperty = nullptr;
TypedProperty<Orientation>* ScrollBar::OrientationProperty = nullptr;
StaticTypedRoutedEvent* ScrollBar::ScrollEvent = nullptr;
TypedProperty<Orientation>* StackPanel::OrientationProperty = nullptr;
TypedProperty<ControlTemplate*>* ItemsControl::ItemsPanelTemplateProperty = nullptr;
TypedProperty<Style*>* ItemsControl::GroupStyleProperty = nullptr;
TypedProperty<Variant>* GroupItem::HeaderProperty = nullptr;
TypedProperty<String>* TextBlock::TextProperty = nullptr;
TypedProperty<Brush*>* Shape::FillBrushProperty = nullptr;
TypedProperty<RefPtr<Brush>>* Control::BackgroundProperty = nullptr;
TypedProperty<RefPtr<Brush>>* Control::ForegroundProperty = nullptr;
TypedProperty<ControlTemplate*>* Control::TemplateProperty = nullptr;
TypedProperty<GenericCoreList<VisualStateGroup*>*>* Control::VisualStateGroupsProperty = nullptr;
TypedProperty<String>* Control::FontFamilyProperty = nullptr;
TypedProperty<int>* Control::FontSizeProperty = nullptr;
TypedProperty<bool>* Control::IsFontBoldProperty = nullptr;
TypedProperty<bool>* Control::IsFontItalicProperty = nullptr;
TypedProperty<bool>* Control::IsFontAntiAliasProperty = nullptr;
StaticTypedRoutedEvent* Control::MouseDoubleClickEvent = nullptr;

// ---- the groups, in load order -------------------------------------------

void GUIRegistrations::registerAll(LoadTimeRegistry& r)
{
    // This record and the next are function-local statics. Calling their getters builds them if no
    // earlier caller did, so they are complete before a group links to them, unlike bases taken
    // from the storage above.
    TypeInfo* const coreObject = CoreObject::getCoreObjectTypeInfo();
    TypeInfo* const routedEventArgs = RoutedEventArgs::getClassTypeInfo();
    // The two limits are not interchangeable: infinity is the registered default of Width and
    // Height, while MaxWidth and MaxHeight get the largest finite float, which is still smaller
    // than infinity.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float largest = std::numeric_limits<float>::max();

    // A statement without a chain is complete as it stands: the constructor of the temporary Group
    // registers the record, and the temporary is gone at the semicolon.
    Group(r, setterRecord, NR_T("Setter"), coreObject, &flagWordOf<&Setter::m_localFlags>);
    Group(r, triggerBaseRecord, NR_T("TriggerBase"), coreObject, &flagWordOf<&TriggerBase::m_localFlags>);
    // The base is the record registered just before, so a trigger counts as a kind of TriggerBase
    // while keeping a flag word of its own.
    Group(r, triggerRecord, NR_T("Trigger"), triggerBaseRecord.get(), &flagWordOf<&Trigger::m_localFlags>);
    Group(r, styleRecord, NR_T("Style"), coreObject, &flagWordOf<&Style::m_localFlags>);
    // Linking to the routed event arguments makes the chain MouseEventArgs, RoutedEventArgs,
    // CoreObject. The first two each have their own flag word, and only the plain CoreObject has
    // none.
    Group(r, mouseEventArgsRecord, NR_T("MouseEventArgs"), routedEventArgs,
        &flagWordOf<&MouseEventArgs::m_localFlags>);
    Group(r, keyEventArgsRecord, NR_T("KeyEventArgs"), routedEventArgs,
        &flagWordOf<&KeyEventArgs::m_localFlags>);

    {
        using C = UIElement;
        // Names the array from which each property of the class takes one entry. UIElement uses
        // the indexes 0 to 6, so the array needs at least seven entries, and a new property must
        // take an unused index.
        constexpr auto slots = &C::m_instanceData;
        // The properties and events registered here are shared by the classes that lead back to
        // UIElement, such as Control, Panel and Image. The enum defaults are given as integer
        // Variants. Each event is bound to its own member through the template argument of its
        // invoker, so a swapped member would still compile and call the wrong handlers.
        Group(r, uiElement.record, NR_T("UIElement"), coreObject, &flagWordOf<&C::m_localFlags>)
            .property(uiElement.size, C::SizeProperty, NR_T("Size"), valueAccessors<&C::m_size, slots, 0>(),
                Variant(SizeF{}))
            .property(uiElement.margin, C::MarginProperty, NR_T("Margin"),
                valueAccessors<&C::m_margin, slots, 1>(), Variant(ThicknessF{}))
            .property(uiElement.horizontalAlignment, C::HorizontalAlignmentProperty,
                NR_T("HorizontalAlignment"), valueAccessors<&C::m_horizontalAlignment, slots, 2>(),
                Variant(3))
            .property(uiElement.verticalAlignment, C::VerticalAlignmentProperty, NR_T("VerticalAlignment"),
                valueAccessors<&C::m_verticalAlignment, slots, 3>(), Variant(2))
            .property(uiElement.opacity, C::OpacityProperty, NR_T("Opacity"),
                valueAccessors<&C::m_opacity, slots, 4>(), Variant(1.0f))
            .property(uiElement.isEnabled, C::IsEnabledProperty, NR_T("IsEnabled"),
                valueAccessors<&C::m_isEnabled, slots, 5>(), Variant(true))
            .property(uiElement.isHitTest, C::IsHitTestProperty, NR_T("IsHitTest"),
                valueAccessors<&C::m_isHitTest, slots, 6>(), Variant(true))
            .event(uiElement.mouseEnter, C::MouseEnterEvent, NR_T("MouseEnter"),
                &invokeRoutedEventSlot<C, &C::m_mouseEnter>)
            .event(uiElement.mouseLeave, C::MouseLeaveEvent, NR_T("MouseLeave"),
                &invokeRoutedEventSlot<C, &C::m_mouseLeave>)
            .event(uiElement.mouseMove, C::MouseMoveEvent, NR_T("MouseMove"),
                &invokeRoutedEventSlot<C, &C::m_mouseMove>)
            .event(uiElement.mouseDown, C::MouseDownEvent, NR_T("MouseDown"),
                &invokeRoutedEventSlot<C, &C::m_mouseDown>)
            .event(
                uiElement.mouseUp, C::MouseUpEvent, NR_T("MouseUp"), &invokeRoutedEventSlot<C, &C::m_mouseUp>)
            .event(
                uiElement.keyDown, C::KeyDownEvent, NR_T("KeyDown"), &invokeRoutedEventSlot<C, &C::m_keyDown>)
            .event(uiElement.keyUp, C::KeyUpEvent, NR_T("KeyUp"), &invokeRoutedEventSlot<C, &C::m_keyUp>)
            .event(uiElement.textInput, C::TextInputEvent, NR_T("TextInput"),
                &invokeRoutedEventSlot<C, &C::m_textInput>)
            .event(uiElement.canExecuteRoutedCommand, C::CanExecuteRoutedCommandEvent,
                NR_T("CanExecuteRoutedCommand"), &invokeRoutedEventSlot<C, &C::m_canExecuteRoutedCommand>)
            .event(uiElement.executeRoutedCommand, C::ExecuteRoutedCommandEvent, NR_T("ExecuteRoutedCommand"),
                &invokeRoutedEventSlot<C, &C::m_executeRoutedCommand>);
    }

    // The names of the visual states every control knows.
    Registration::defineName(r, normalName, NR_T("Normal"));
    // The state names belong to no class, so they are registered directly and not through a Group.
    Registration::defineName(r, mouseOverName, NR_T("MouseOver"));
    Registration::defineName(r, pressedName, NR_T("Pressed"));
    Registration::defineName(r, disabledName, NR_T("Disabled"));

    // The same text is given twice for two separate things: the record's own name, and a String
    // that is kept in its own storage.
    Group(r, contentPresenterRecord, NR_T("ContentPresenter"), UIElement::getClassTypeInfo(),
        &flagWordOf<&ContentPresenter::m_localFlags>)
        .name(contentPresenterName, NR_T("ContentPresenter"));
    // ContentControl is registered near the end of this function. The link works because the
    // getter returns an address that is already final, but the base record must not be read at
    // this point.
    Group(r, rootFrameRecord, NR_T("RootFrame"), ContentControl::getClassTypeInfo(),
        &flagWordOf<&RootFrame::m_localFlags>)
        .name(rootFrameName, NR_T("RootFrame"));

    {
        using C = ButtonChrome;
        // Slot numbers start at 0 again in each class's group. This relies on the class declaring
        // its own m_instanceData: with an array inherited from UIElement, slot 0 would be the one
        // that Size uses.
        Group(r, buttonChrome.record, NR_T("ButtonChrome"), Decorator::getClassTypeInfo(),
            &flagWordOf<&C::m_localFlags>)
            .name(buttonChrome.name, NR_T("ButtonChrome"))
            .property(buttonChrome.isMouseOver, C::IsMouseOverProperty, NR_T("IsMouseOver"),
                valueAccessors<&C::m_isMouseOver, &C::m_instanceData, 0>(), Variant(false));
    }
    {
        using C = UIButton;
        // Only Click is an event of the button itself. The IsMouseOver name at the end of the
        // chain is a string and adds no property to the record.
        Group(r, uiButton.record, NR_T("UIButton"), ContentControl::getClassTypeInfo(),
            &flagWordOf<&C::m_localFlags>)
            .name(uiButton.name, NR_T("UIButton"))
            .event(uiButton.click, C::ClickEvent, NR_T("Click"), &invokeRoutedEventSlot<C, &C::m_click>)
            .name(uiButton.isMouseOverName, NR_T("IsMouseOver"));
    }

    // This record and that of ScrollEventArgs carry the namespace in their names, unlike the other
    // records here. A comparison by record name has to use the full text, prefix included.
    Group(r, dragEventArgsRecord, NR_T("Nerova::DragEventArgs"), routedEventArgs,
        &flagWordOf<&DragEventArgs::m_localFlags>);

    {
        using C = Thumb;
        // Control serves as the base although its group runs later. IsDragging takes the single
        // instance-data slot used here; the four drag events take none, as each is bound to a
        // member of its own.
        Group(r, thumb.record, NR_T("Thumb"), Control::getClassTypeInfo(), &flagWordOf<&C::m_localFlags>)
            .name(thumb.name, NR_T("Thumb"))
            .property(thumb.isDragging, C::IsDraggingProperty, NR_T("IsDragging"),
                valueAccessors<&C::m_isDragging, &C::m_instanceData, 0>(), Variant(false))
            .event(thumb.dragStarted, C::DragStartedEvent, NR_T("DragStarted"),
                &invokeRoutedEventSlot<C, &C::m_dragStarted>)
            .event(thumb.dragDelta, C::DragDeltaEvent, NR_T("DragDelta"),
                &invokeRoutedEventSlot<C, &C::m_dragDelta>)
            .event(thumb.dragCompleted, C::DragCompletedEvent, NR_T("DragCompleted"),
                &invokeRoutedEventSlot<C, &C::m_dragCompleted>)
            .event(thumb.dragCanceled, C::DragCanceledEvent, NR_T("DragCanceled"),
                &invokeRoutedEventSlot<C, &C::m_dragCanceled>);
    }

    // Links straight to UIElement, whereas ButtonChrome and ListBoxChrome link to Decorator.
    // Properties or handlers registered for Decorator therefore do not reach a ThumbChrome.
    Group(r, thumbChromeRecord, NR_T("ThumbChrome"), UIElement::getClassTypeInfo(),
        &flagWordOf<&ThumbChrome::m_localFlags>)
        .name(thumbChromeName, NR_T("ThumbChrome"));

    {
        using C = Track;
        // Track takes the slots 0 to 6. The two buttons and the thumb are counted and also
        // register a callback: setting one first exchanges the reference in storeCounted, and the
        // change function then calls the matching handler of the track through the metadata. The
        // plain values before them have no callback.
        constexpr auto slots = &C::m_instanceData;
        // The range defaults are Float values like every other float
        // property's; nothing reads a metadata default.
        Group(r, track.record, NR_T("Track"), Control::getClassTypeInfo(), &flagWordOf<&C::m_localFlags>)
            .name(track.name, NR_T("Track"))
            .property(track.value, C::ValueProperty, NR_T("Value"), valueAccessors<&C::m_value, slots, 0>(),
                Variant(0.0f))
            .property(track.minimum, C::MinimumProperty, NR_T("Minimum"),
                valueAccessors<&C::m_minimum, slots, 1>(), Variant(0.0f))
            .property(track.maximum, C::MaximumProperty, NR_T("Maximum"),
                valueAccessors<&C::m_maximum, slots, 2>(), Variant(0.0f))
            .property(track.orientation, C::OrientationProperty, NR_T("Orientation"),
                valueAccessors<&C::m_orientation, slots, 3>(), Variant(0))
            .property(track.decreaseButton, C::DecreaseButtonProperty, NR_T("DecreaseButton"),
                countedAccessors<&C::m_decreaseButton, slots, 4>(), noObject(), &C::onDecreaseButtonChanged)
            .property(track.thumb, C::ThumbProperty, NR_T("Thumb"), countedAccessors<&C::m_thumb, slots, 5>(),
                noObject(), &C::onThumbChanged)
            .property(track.increaseButton, C::IncreaseButtonProperty, NR_T("IncreaseButton"),
                countedAccessors<&C::m_increaseButton, slots, 6>(), noObject(), &C::onIncreaseButtonChanged);
    }

    // Must come before PilePanel only by convention of the order; Grid and StackPanel link to this
    // record as well, so all panels share one base.
    Group(r, panelRecord, NR_T("Panel"), UIElement::getClassTypeInfo(), &flagWordOf<&Panel::m_localFlags>)
        .name(panelName, NR_T("Panel"));
    // Takes the base from the storage directly, which yields the same address as
    // Panel::getClassTypeInfo().
    Group(r, pilePanelRecord, NR_T("PilePanel"), panelRecord.get(), &flagWordOf<&PilePanel::m_localFlags>)
        .name(pilePanelName, NR_T("PilePanel"));

    {
        using C = ColumnDefinition;
        constexpr auto slots = &C::m_instanceData;
        // Column definitions link straight to CoreObject, so UIElement properties such as Size and
        // Margin do not apply to them: the kind check in CoreObject::hasLocalValue returns false
        // for those.
        Group(r, columnDefinition.record, NR_T("ColumnDefinition"), coreObject, &flagWordOf<&C::m_localFlags>)
            .name(columnDefinition.name, NR_T("ColumnDefinition"))
            .property(columnDefinition.width, C::WidthProperty, NR_T("Width"),
                valueAccessors<&C::m_width, slots, 0>(), Variant(infinity))
            .property(columnDefinition.minWidth, C::MinWidthProperty, NR_T("MinWidth"),
                valueAccessors<&C::m_minWidth, slots, 1>(), Variant(0.0f))
            .property(columnDefinition.maxWidth, C::MaxWidthProperty, NR_T("MaxWidth"),
                valueAccessors<&C::m_maxWidth, slots, 2>(), Variant(largest));
    }
    {
        using C = RowDefinition;
        constexpr auto slots = &C::m_instanceData;
        // Mirrors the column group with height in place of width, including the slot order of
        // size, minimum and maximum. The slots lie in the row's own array, so reusing 0 to 2 does
        // not clash with the columns.
        Group(r, rowDefinition.record, NR_T("RowDefinition"), coreObject, &flagWordOf<&C::m_localFlags>)
            .name(rowDefinition.name, NR_T("RowDefinition"))
            .property(rowDefinition.height, C::HeightProperty, NR_T("Height"),
                valueAccessors<&C::m_height, slots, 0>(), Variant(infinity))
            .property(rowDefinition.minHeight, C::MinHeightProperty, NR_T("MinHeight"),
                valueAccessors<&C::m_minHeight, slots, 1>(), Variant(0.0f))
            .property(rowDefinition.maxHeight, C::MaxHeightProperty, NR_T("MaxHeight"),
                valueAccessors<&C::m_maxHeight, slots, 2>(), Variant(largest));
    }
    {
        using C = Grid;
        // Only the two list properties take slots. The lists are counted pointers, so a grid keeps
        // a list alive once it has been set, and storing null gives the reference back.
        constexpr auto slots = &C::m_instanceData;
        // The cell of a child: declared here, kept by the grid's layout,
        // registered on no record. The spans declare 0 like the cells.
        Group(r, grid.record, NR_T("Grid"), Panel::getClassTypeInfo(), &flagWordOf<&C::m_localFlags>)
            .name(grid.name, NR_T("Grid"))
            .property(grid.columnDefinitions, C::ColumnDefinitionsProperty, NR_T("ColumnDefinitions"),
                countedAccessors<&C::m_columnDefinitions, slots, 0>(), noObject())
            .property(grid.rowDefinitions, C::RowDefinitionsProperty, NR_T("RowDefinitions"),
                countedAccessors<&C::m_rowDefinitions, slots, 1>(), noObject())
            .attached(grid.column, C::ColumnProperty, NR_T("Column"), Variant(0))
            .attached(grid.columnSpan, C::ColumnSpanProperty, NR_T("ColumnSpan"), Variant(0))
            .attached(grid.row, C::RowProperty, NR_T("Row"), Variant(0))
            .attached(grid.rowSpan, C::RowSpanProperty, NR_T("RowSpan"), Variant(0));
    }
    {
        using C = Image;
        constexpr auto slots = &C::m_instanceData;
        // The source is held as a Variant by value and its default is a default-constructed
        // Variant, not the Int 0 that noObject() gives to pointer properties.
        Group(r, image.record, NR_T("Image"), UIElement::getClassTypeInfo(), &flagWordOf<&C::m_localFlags>)
            .name(image.name, NR_T("Image"))
            .property(image.source, C::SourceProperty, NR_T("Source"),
                valueAccessors<&C::m_source, slots, 0>(), Variant())
            .property(image.sourceRect, C::SourceRectProperty, NR_T("SourceRect"),
                valueAccessors<&C::m_sourceRect, slots, 1>(), Variant(Rect{}));
    }

    Group(r, scrollEventArgsRecord, NR_T("Nerova::ScrollEventArgs"), routedEventArgs,
        &flagWordOf<&ScrollEventArgs::m_localFlags>);

    {
        using C = ScrollBar;
        constexpr auto slots = &C::m_instanceData;
        // Value and Orientation have the same names as properties of Track, but they are separate
        // descriptors with their own owner, slots and flags. Setting one on the scroll bar does
        // not by itself set the one on a track, and a name alone does not tell them apart.
        Group(r, scrollBar.record, NR_T("ScrollBar"), Control::getClassTypeInfo(),
            &flagWordOf<&C::m_localFlags>)
            .name(scrollBar.name, NR_T("ScrollBar"))
            .property(scrollBar.value, C::ValueProperty, NR_T("Value"),
                valueAccessors<&C::m_value, slots, 0>(), Variant(0.0f))
            .property(scrollBar.orientation, C::OrientationProperty, NR_T("Orientation"),
                valueAccessors<&C::m_orientation, slots, 1>(), Variant(0))
            .event(scrollBar.scroll, C::ScrollEvent, NR_T("Scroll"), &invokeRoutedEventSlot<C, &C::m_scroll>)
            .name(scrollBar.trackPartName, NR_T("PART_Track"));
    }

    // Its base, ContentPresenter, was registered further up, so this link leads to a record whose
    // definition has already been handed to the registry.
    Group(r, scrollContentPresenterRecord, NR_T("ScrollContentPresenter"),
        ContentPresenter::getClassTypeInfo(), &flagWordOf<&ScrollContentPresenter::m_localFlags>)
        .name(scrollContentPresenterName, NR_T("ScrollContentPresenter"));
    // Adds strings only: the class name and three part names. The record gets no property or event
    // of its own here, and what it offers comes from ContentControl and the classes above it.
    Group(r, scrollViewer.record, NR_T("ScrollViewer"), ContentControl::getClassTypeInfo(),
        &flagWordOf<&ScrollViewer::m_localFlags>)
        .name(scrollViewer.name, NR_T("ScrollViewer"))
        .name(scrollViewer.contentPresenterPartName, NR_T("PART_ScrollContentPresenter"))
        .name(scrollViewer.verticalScrollBarPartName, NR_T("PART_VerticalScrollBar"))
        .name(scrollViewer.horizontalScrollBarPartName, NR_T("PART_HorizontalScrollBar"));

    {
        using C = StackPanel;
        // The orientation default is 1 here, while Track and ScrollBar register 0 for the same
        // enum type. Copying a group from one of them would change the value.
        Group(r, stackPanel.record, NR_T("StackPanel"), Panel::getClassTypeInfo(),
            &flagWordOf<&C::m_localFlags>)
            .name(stackPanel.name, NR_T("StackPanel"))
            .property(stackPanel.orientation, C::OrientationProperty, NR_T("Orientation"),
                valueAccessors<&C::m_orientation, &C::m_instanceData, 0>(), Variant(1));
    }

    Group(r, itemsPresenterRecord, NR_T("ItemsPresenter"), UIElement::getClassTypeInfo(),
        &flagWordOf<&ItemsPresenter::m_localFlags>)
        .name(itemsPresenterName, NR_T("ItemsPresenter"));
    // Sits in the middle of the longest chain here: ListBoxItem, ItemsControlItem, ContentControl,
    // Control, UIElement, CoreObject. For a list box item, hasLocalValue therefore accepts a
    // property owned by Control, such as FontSize, and reads its flag from Control's word.
    Group(r, itemsControlItemRecord, NR_T("ItemsControlItem"), ContentControl::getClassTypeInfo(),
        &flagWordOf<&ItemsControlItem::m_localFlags>)
        .name(itemsControlItemName, NR_T("ItemsControlItem"));

    {
        using C = ItemsControl;
        constexpr auto slots = &C::m_instanceData;
        // Both properties are counted pointers without a change callback, so setting one exchanges
        // the reference and the metadata has no handler to call.
        Group(r, itemsControl.record, NR_T("ItemsControl"), Control::getClassTypeInfo(),
            &flagWordOf<&C::m_localFlags>)
            .name(itemsControl.name, NR_T("ItemsControl"))
            .property(itemsControl.itemsPanelTemplate, C::ItemsPanelTemplateProperty,
                NR_T("ItemsPanelTemplate"), countedAccessors<&C::m_itemsPanelTemplate, slots, 0>(),
                noObject())
            .property(itemsControl.groupStyle, C::GroupStyleProperty, NR_T("GroupStyle"),
                countedAccessors<&C::m_groupStyle, slots, 1>(), noObject());
    }
    {
        using C = GroupItem;
        // A group item is itself an ItemsControl and so also has ItemsPanelTemplate and
        // GroupStyle. The header is a Variant stored by value, registered with an Int 0 default
        // rather than the default-constructed Variant that Image uses for its source.
        Group(
            r, groupItem.record, NR_T("GroupItem"), itemsControl.record.get(), &flagWordOf<&C::m_localFlags>)
            .name(groupItem.name, NR_T("GroupItem"))
            .property(groupItem.header, C::HeaderProperty, NR_T("Header"),
                valueAccessors<&C::m_header, &C::m_instanceData, 0>(), Variant(0));
    }

    Group(r, listBoxItemRecord, NR_T("ListBoxItem"), ItemsControlItem::getClassTypeInfo(),
        &flagWordOf<&ListBoxItem::m_localFlags>)
        .name(listBoxItemName, NR_T("ListBoxItem"));
    // A plain CoreObject, not an element of the tree of controls, and registered without a
    // separate name string.
    Group(r, listBoxItemListRecord, NR_T("ListBoxItemList"), coreObject,
        &flagWordOf<&ListBoxItemList::m_localFlags>);
    Group(r, listBoxChromeRecord, NR_T("ListBoxChrome"), Decorator::getClassTypeInfo(),
        &flagWordOf<&ListBoxChrome::m_localFlags>)
        .name(listBoxChromeName, NR_T("ListBoxChrome"));
    // Registers no property of its own: ItemsPanelTemplate and GroupStyle come from ItemsControl,
    // and their local flags stay in the ItemsControl word even for a list box.
    Group(r, listBoxRecord, NR_T("ListBox"), ItemsControl::getClassTypeInfo(),
        &flagWordOf<&ListBox::m_localFlags>)
        .name(listBoxName, NR_T("ListBox"));

    {
        using C = TextBlock;
        // The setter only assigns the string. The callback given last is what tells the text block
        // about the change, so without it a new text would be stored and onTextChanged would not
        // run.
        Group(r, textBlock.record, NR_T("TextBlock"), UIElement::getClassTypeInfo(),
            &flagWordOf<&C::m_localFlags>)
            .name(textBlock.name, NR_T("TextBlock"))
            .property(textBlock.text, C::TextProperty, NR_T("Text"),
                valueAccessors<&C::m_text, &C::m_instanceData, 0>(), Variant(String()), &C::onTextChanged);
    }
    {
        using C = Shape;
        // The brush pointer is counted by the setter, and no callback is registered with it. Code
        // that has to react to a new fill brush cannot rely on a handler from this metadata.
        Group(r, shape.record, NR_T("Shape"), UIElement::getClassTypeInfo(), &flagWordOf<&C::m_localFlags>)
            .name(shape.name, NR_T("Shape"))
            .property(shape.fillBrush, C::FillBrushProperty, NR_T("FillBrush"),
                countedAccessors<&C::m_fillBrush, &C::m_instanceData, 0>(), noObject());
    }

    // A rectangle gets its FillBrush from Shape. The property's owner remains Shape, so the local
    // flag is found in Shape's word and not in the one named here.
    Group(r, rectangleRecord, NR_T("Rectangle"), shape.record.get(), &flagWordOf<&Rectangle::m_localFlags>)
        .name(rectangleName, NR_T("Rectangle"));
    // Linked to CoreObject and not to UIElement, so the context has a type record but none of an
    // element's properties or events.
    Group(r, guiContextRecord, NR_T("GUIContext"), coreObject, &flagWordOf<&GUIContext::m_localFlags>);

    {
        using C = Control;
        // Control takes the slots 0 to 8, the most of any class here, so its array needs at least
        // nine entries.
        constexpr auto slots = &C::m_instanceData;
        // Marks the five font properties, in slots 4 to 8. When a control leaves its parent,
        // CoreObject::clearInheritedCaches checks this option and clears the caches of just these
        // properties for the control and its descendants. The brushes, the template and the state
        // groups are not marked, so their instance data is left alone.
        constexpr PropertyOptions inherits = PropertyOptions::Inherits;
        // The metadata arguments come as default, options, callback, and the options are left out
        // where a property does not inherit. onAppearanceChanged leads to invalidateAppearance for
        // the brushes, the template and the font properties. VisualStateGroups has no callback, so
        // replacing the groups does not invalidate the appearance this way. The font defaults have
        // the same values as those registered for document elements, but the properties are
        // separate.
        Group(
            r, control.record, NR_T("Control"), UIElement::getClassTypeInfo(), &flagWordOf<&C::m_localFlags>)
            .name(control.name, NR_T("Control"))
            .property(control.background, C::BackgroundProperty, NR_T("Background"),
                valueAccessors<&C::m_background, slots, 0>(), noObject(), &C::onAppearanceChanged)
            .property(control.foreground, C::ForegroundProperty, NR_T("Foreground"),
                valueAccessors<&C::m_foreground, slots, 1>(), noObject(), &C::onAppearanceChanged)
            .property(control.templateProperty, C::TemplateProperty, NR_T("Template"),
                countedAccessors<&C::m_template, slots, 2>(), noObject(), &C::onAppearanceChanged)
            .property(control.visualStateGroups, C::VisualStateGroupsProperty, NR_T("VisualStateGroups"),
                countedAccessors<&C::m_visualStateGroups, slots, 3>(), noObject())
            .property(control.fontFamily, C::FontFamilyProperty, NR_T("FontFamily"),
                valueAccessors<&C::m_fontFamily, slots, 4>(), Variant(String()), inherits,
                &C::onAppearanceChanged)
            .property(control.fontSize, C::FontSizeProperty, NR_T("FontSize"),
                valueAccessors<&C::m_fontSize, slots, 5>(), Variant(20), inherits, &C::onAppearanceChanged)
            .property(control.isFontBold, C::IsFontBoldProperty, NR_T("IsFontBold"),
                valueAccessors<&C::m_isFontBold, slots, 6>(), Variant(false), inherits,
                &C::onAppearanceChanged)
            .property(control.isFontItalic, C::IsFontItalicProperty, NR_T("IsFontItalic"),
                valueAccessors<&C::m_isFontItalic, slots, 7>(), Variant(false), inherits,
                &C::onAppearanceChanged)
            .property(control.isFontAntiAlias, C::IsFontAntiAliasProperty, NR_T("IsFontAntiAlias"),
                valueAccessors<&C::m_isFontAntiAlias, slots, 8>(), Variant(true), inherits,
                &C::onAppearanceChanged)
            .event(control.mouseDoubleClick, C::MouseDoubleClickEvent, NR_T("MouseDoubleClick"),
                &invokeRoutedEventSlot<C, &C::m_mouseDoubleClick>);
    }

    // Base of RootFrame, UIButton, ScrollViewer and ItemsControlItem, whose groups have already
    // run and hold this record's address. The record must therefore be built in the storage they
    // were given and cannot move elsewhere.
    Group(r, contentControlRecord, NR_T("ContentControl"), Control::getClassTypeInfo(),
        &flagWordOf<&ContentControl::m_localFlags>)
        .name(contentControlName, NR_T("ContentControl"));
    // ButtonChrome and ListBoxChrome already link to this storage, so the same holds here: the
    // record is filled in place, after the classes that build on it.
    Group(r, decoratorRecord, NR_T("Decorator"), UIElement::getClassTypeInfo(),
        &flagWordOf<&Decorator::m_localFlags>)
        .name(decoratorName, NR_T("Decorator"));
    // Closes the load order. The collection is a plain CoreObject with a record and a flag word,
    // without properties, events or a name string.
    Group(r, uiElementCollectionRecord, NR_T("UIElementCollection"), coreObject,
        &flagWordOf<&UIElementCollection::m_localFlags>);
}

} // namespace Nerova
