// The element accessors as the property system reaches them: what each set
// stores, the references the elements keep, the callbacks a change reaches
// and the routed-event invokers.
#include <Nerova/AttachedProperty.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/EventArgs.h>
#include <Nerova/GUI/ButtonBase.h>
#include <Nerova/GUI/ColumnDefinition.h>
#include <Nerova/GUI/Control.h>
#include <Nerova/GUI/ControlTemplate.h>
#include <Nerova/GUI/Grid.h>
#include <Nerova/GUI/GroupItem.h>
#include <Nerova/GUI/Image.h>
#include <Nerova/GUI/PilePanel.h>
#include <Nerova/GUI/MouseEventArgs.h>
#include <Nerova/GUI/Rectangle.h>
#include <Nerova/GUI/RowDefinition.h>
#include <Nerova/GUI/Style.h>
#include <Nerova/GUI/Thumb.h>
#include <Nerova/GUI/Track.h>
#include <Nerova/GUI/UIButton.h>
#include <Nerova/GUI/UIElement.h>
#include <Nerova/GUI/VisualStateGroup.h>
#include <Nerova/Graphics/ColorBrush.h>
#include <Nerova/PropertyInstanceData.h>
#include <Nerova/RoutedEvent.h>
#include <Nerova/TypedProperty.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Nerova;

namespace {

// Turns a pointer to a derived class into a CoreObject pointer, the form in which the tests hand
// objects to a Variant when they take the untyped setValue route.
CoreObject* asObject(CoreObject* object) { return object; }

} // namespace

// Follows the reference counts of two brushes through both setters, typed and untyped, a variant
// read and the end of the element.
TEST(ElementProperties, CountedSettersKeepOneReferenceAndGettersAddNone)
{
    RefPtr<Rectangle> rectangle(new Rectangle());
    // Held as raw pointers with one reference each for the test, so a count of 2 means the element
    // holds exactly one more.
    auto* first = new ColorBrush(1, 0, 0, 1);
    auto* second = new ColorBrush(0, 1, 0, 1);

    Shape::FillBrushProperty->setTypedValue(rectangle.get(), first);
    EXPECT_EQ(rectangle->getFillBrush(), first);
    EXPECT_EQ(first->getReferenceCount(), 2);

    Shape::FillBrushProperty->setTypedValue(rectangle.get(), first); // the same value again
    // A setter that took the new reference without giving back the old one would show 3 here.
    EXPECT_EQ(first->getReferenceCount(), 2);

    Shape::FillBrushProperty->setValue(rectangle.get(), Variant(asObject(second)));
    // The replaced brush drops from 2 to 1 as the new one rises from 1 to 2, the same exchange
    // through a variant as through the typed setter.
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(second->getReferenceCount(), 2);
    {
        // The inner block ends the variant's life before the count is read again: 3 while it
        // lives, for the test, the element and the variant, and 2 once it is gone.
        Variant value = Shape::FillBrushProperty->getValue(rectangle.get());
        EXPECT_EQ(value.getObject(), second);
        EXPECT_EQ(second->getReferenceCount(), 3); // the variant's own
    }
    EXPECT_EQ(second->getReferenceCount(), 2);

    rectangle.reset(); // the element gives its reference back
    EXPECT_EQ(second->getReferenceCount(), 1);
    // With the element gone, these are the last references, and they belong to the test.
    first->release();
    second->release();
}

TEST(ElementProperties, BackgroundAndForegroundAreSeparateHandles)
{
    RefPtr<Control> control(new Control());
    RefPtr<ColorBrush> red(new ColorBrush(1, 0, 0, 1));
    RefPtr<ColorBrush> blue(new ColorBrush(0, 0, 1, 1));

    // These two properties take a counted handle as their typed value, unlike the fill brush
    // above, which takes a plain pointer; hence the conversion to a RefPtr of the base class.
    Control::BackgroundProperty->setTypedValue(control.get(), RefPtr<Brush>(red));
    EXPECT_EQ(control->getBackground().get(), red.get());
    // Setting one brush must not show up under the other property, which a shared slot would
    // cause.
    EXPECT_EQ(control->getForeground().get(), nullptr);
    EXPECT_EQ(red->getReferenceCount(), 2);

    Control::ForegroundProperty->setValue(control.get(), Variant(asObject(blue.get())));
    EXPECT_EQ(control->getBackground().get(), red.get());
    EXPECT_EQ(control->getForeground().get(), blue.get());
    EXPECT_EQ(blue->getReferenceCount(), 2);

    // The variant is a temporary that dies at the end of the statement, so its extra reference is
    // gone when the count is read two lines below.
    EXPECT_EQ(Control::BackgroundProperty->getValue(control.get()).getObject(), red.get());
    EXPECT_EQ(Control::ForegroundProperty->getValue(control.get()).getObject(), blue.get());
    EXPECT_EQ(red->getReferenceCount(), 2);

    // The shared brushes work as values like any other.
    Control::BackgroundProperty->setValue(control.get(), Variant(asObject(ColorBrush::Gray)));
    EXPECT_EQ(red->getReferenceCount(), 1);
    // The control gives back its reference to the shared gray brush here. The brush is read
    // afterwards, because an unbalanced release would destroy an object that others still use.
    control.reset();
    EXPECT_FLOAT_EQ(ColorBrush::Gray->getRed(), 0.5f);
}

TEST(ElementProperties, ValuesStoreWhatTheyAreGiven)
{
    RefPtr<Control> control(new Control());
    String family(NR_T("DejaVu Sans"));
    Control::FontFamilyProperty->setTypedValue(control.get(), family);
    // The stored string uses the same core as the one passed in, so setting it copies no
    // characters.
    EXPECT_TRUE(control->getFontFamily().sharesCoreWith(family));
    Control::FontSizeProperty->setValue(control.get(), Variant(16));
    EXPECT_EQ(control->getFontSize(), 16);
    // A Float variant is not converted for an Int property, even when its value is whole. The
    // check after it makes sure that the refused set left the old 16 in place.
    EXPECT_THROW(
        Control::FontSizeProperty->setValue(control.get(), Variant(16.0f)), InvalidOperationException);
    EXPECT_EQ(control->getFontSize(), 16);

    // An enum property takes a plain Int variant: 1 is read back as Center.
    UIElement::HorizontalAlignmentProperty->setValue(control.get(), Variant(1));
    EXPECT_EQ(control->getHorizontalAlignment(), HorizontalAlignment::Center);
    UIElement::SizeProperty->setValue(control.get(), Variant(SizeF{3, 4}));
    EXPECT_FLOAT_EQ(control->getSize().height, 4.0f);

    RefPtr<Image> image(new Image());
    // Source is set from a string but reads back as an object of its own, whose getString returns
    // the text it was given.
    Image::SourceProperty->setValue(image.get(), Variant(String(NR_T("a.png"))));
    EXPECT_EQ(std::basic_string<TChar>(image->getSource().getString().getCStr()), NR_T("a.png"));
    Image::SourceRectProperty->setTypedValue(image.get(), Rect{1, 2, 3, 4});
    EXPECT_FLOAT_EQ(image->getSourceRect().width, 3.0f);

    RefPtr<GroupItem> group(new GroupItem());
    // The header keeps the variant's own type, so an Int goes in and getInt reads it back.
    GroupItem::HeaderProperty->setValue(group.get(), Variant(7));
    EXPECT_EQ(group->getHeader().getInt(), 7);

    // A property of one class refuses an element of another.
    EXPECT_THROW(Control::FontSizeProperty->setValue(image.get(), Variant(16)), InvalidOperationException);
    EXPECT_THROW(Grid::ColumnProperty->setValue(image.get(), Variant(1)), InvalidOperationException);
}

TEST(ElementProperties, GridListsTakeTheirDefinitions)
{
    RefPtr<Grid> grid(new Grid());
    RefPtr<GenericCoreList<RowDefinition*>> rows(new GenericCoreList<RowDefinition*>());
    // A list travels through fromList and not as a plain object variant. The grid then keeps the
    // caller's list itself: the count rises to 2, and the item added below appears in rows.
    Grid::RowDefinitionsProperty->setValue(grid.get(), Variant::fromList(rows.get()));
    EXPECT_EQ(rows->getReferenceCount(), 2);

    RefPtr<RowDefinition> row(new RowDefinition());
    Grid::RowDefinitionsProperty->addItem(grid.get(), Variant(asObject(row.get())));
    ASSERT_EQ(rows->getCount(), 1);
    EXPECT_EQ(rows->getAt(0), row.get());
    // One reference is the test's and one the list's; the variant that carried the row has already
    // gone.
    EXPECT_EQ(row->getReferenceCount(), 2);
    EXPECT_FLOAT_EQ(row->getMinHeight(), 0.0f);

    // A column list is not a row list, nor is an object a list.
    RefPtr<GenericCoreList<ColumnDefinition*>> columns(new GenericCoreList<ColumnDefinition*>());
    EXPECT_THROW(Grid::RowDefinitionsProperty->setValue(grid.get(), Variant::fromList(columns.get())),
        InvalidOperationException);
    EXPECT_THROW(Grid::RowDefinitionsProperty->setValue(grid.get(), Variant(asObject(row.get()))),
        InvalidOperationException);
    // Neither refused set may drop or replace the list the grid already had.
    EXPECT_EQ(grid->getRowDefinitions(), rows.get());
}

TEST(ElementProperties, AppearanceChangesMarkTheControl)
{
    // One row for each property, with whether a change is expected to mark the control.
    // VisualStateGroups belongs to Control too and does not mark it, so the mark depends on the
    // property and not on its class.
    struct Case {
        const char* what;
        std::function<void(Control*)> set;
        bool marks;
    };
    // Brush, template and group list are shared by the rows, whose lambdas capture them by
    // reference, so they have to outlive the table.
    RefPtr<ColorBrush> brush(new ColorBrush(1, 1, 1, 1));
    RefPtr<ControlTemplate> look(new ControlTemplate());
    RefPtr<GenericCoreList<VisualStateGroup*>> groups(new GenericCoreList<VisualStateGroup*>());
    const Case cases[] = {
        {"Background",
            [&](Control* c) { Control::BackgroundProperty->setTypedValue(c, RefPtr<Brush>(brush)); }, true},
        {"Foreground",
            [&](Control* c) { Control::ForegroundProperty->setTypedValue(c, RefPtr<Brush>(brush)); }, true},
        {"Template", [&](Control* c) { Control::TemplateProperty->setTypedValue(c, look.get()); }, true},
        {"VisualStateGroups",
            [&](Control* c) { Control::VisualStateGroupsProperty->setTypedValue(c, groups.get()); }, false},
        {"FontFamily", [](Control* c) { Control::FontFamilyProperty->setTypedValue(c, String(NR_T("x"))); },
            true},
        {"FontSize", [](Control* c) { Control::FontSizeProperty->setTypedValue(c, 12); }, true},
        {"IsFontBold", [](Control* c) { Control::IsFontBoldProperty->setTypedValue(c, true); }, true},
        {"IsFontItalic", [](Control* c) { Control::IsFontItalicProperty->setTypedValue(c, true); }, true},
        {"IsFontAntiAlias", [](Control* c) { Control::IsFontAntiAliasProperty->setTypedValue(c, false); },
            true},
        {"Opacity", [](Control* c) { UIElement::OpacityProperty->setTypedValue(c, 0.5f); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new control for every row, since a flag left by an earlier change would hide a
        // property that fails to mark.
        RefPtr<Control> control(new Control());
        k.set(control.get());
        // Compares the whole flag word, so any bit other than the lowest also fails the row.
        EXPECT_EQ(control->getInvalidationFlags(), k.marks ? 1u : 0u);
    }
    // The controls that took these objects are gone by now, so only the test's references may
    // remain.
    EXPECT_EQ(look->getReferenceCount(), 1);
    EXPECT_EQ(groups->getReferenceCount(), 1);
}

TEST(ElementProperties, TrackPartsAreItsVisualChildren)
{
    RefPtr<Track> track(new Track());
    RefPtr<Thumb> thumb(new Thumb());
    RefPtr<Thumb> another(new Thumb());
    RefPtr<ButtonBase> decrease(new ButtonBase());

    // The two parts go in by different routes, typed and untyped, and both must reach the visual
    // tree. Children are listed in the order they were set: thumb first, then button.
    Track::ThumbProperty->setTypedValue(track.get(), thumb.get());
    Track::DecreaseButtonProperty->setValue(track.get(), Variant(asObject(decrease.get())));
    ASSERT_EQ(track->getVisualChildrenCount(), 2);
    EXPECT_EQ(track->getVisualChild(0), thumb.get());
    EXPECT_EQ(track->getVisualChild(1), decrease.get());
    EXPECT_EQ(thumb->getVisualParent(), track.get());
    EXPECT_EQ(thumb->getReferenceCount(), 2); // the track's member holds one; the tree none

    // The part it already holds: taken out and put back.
    Track::ThumbProperty->setTypedValue(track.get(), thumb.get());
    // Still 2: putting the same part back must neither add it twice nor leave it without a parent.
    EXPECT_EQ(track->getVisualChildrenCount(), 2);
    EXPECT_EQ(thumb->getVisualParent(), track.get());
    EXPECT_EQ(thumb->getReferenceCount(), 2);

    // Another part replaces it; null only takes it out.
    Track::ThumbProperty->setTypedValue(track.get(), another.get());
    EXPECT_EQ(thumb->getVisualParent(), nullptr);
    EXPECT_EQ(another->getVisualParent(), track.get());
    // Being replaced costs the old thumb both its parent and the track's reference, from 2 to 1.
    EXPECT_EQ(thumb->getReferenceCount(), 1);
    Track::ThumbProperty->setTypedValue(track.get(), nullptr);
    EXPECT_EQ(another->getVisualParent(), nullptr);
    // Only the decrease button is left.
    EXPECT_EQ(track->getVisualChildrenCount(), 1);
    EXPECT_EQ(track->getThumb(), nullptr);

    // A part of another type is refused before anything changes.
    RefPtr<Rectangle> notAThumb(new Rectangle());
    EXPECT_THROW(Track::ThumbProperty->setValue(track.get(), Variant(asObject(notAThumb.get()))),
        InvalidOperationException);
    // The thumb was already null, so the count of 1 is again the button: the refused rectangle
    // neither joined the children nor pushed anything out.
    EXPECT_EQ(track->getVisualChildrenCount(), 1);
}

TEST(ElementProperties, InvokersRaiseTheElementsSlot)
{
    RefPtr<Control> control(new Control());
    // One argument object serves every raise, and the first handler checks that it receives this
    // very object.
    MouseEventArgs args;
    std::vector<std::string> calls;
    // What the handler returns becomes the result of the raise: this one gives false and the
    // double-click handler gives true, which tells the two raises below apart.
    control->getMouseDownSlot().addHandler([&](RoutedEventArgs* a) {
        calls.push_back("down");
        EXPECT_EQ(a, &args);
        return false;
    });
    control->getMouseDoubleClickSlot().addHandler([&](RoutedEventArgs*) {
        calls.push_back("double");
        return true;
    });

    // Through the object's raise, which finds each event on its owner's record.
    EXPECT_FALSE(control->raiseRoutedEvent(UIElement::MouseDownEvent, &args));
    EXPECT_TRUE(control->raiseRoutedEvent(Control::MouseDoubleClickEvent, &args));
    EXPECT_FALSE(control->raiseRoutedEvent(UIElement::KeyUpEvent, &args)); // no handler
    // Each handler ran once, in the order of the raises; the key event added nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "double"}));

    // An event the object's class does not have reaches nothing.
    RefPtr<Thumb> unrelated(new Thumb());
    RefPtr<Rectangle> rectangle(new Rectangle());
    // Going through the object, an event its class does not have just returns false. Calling the
    // event's own callHandlers on the wrong class throws instead, as a later test shows.
    EXPECT_FALSE(rectangle->raiseRoutedEvent(Thumb::DragStartedEvent, &args));

    // Written out as try and catch because the exception itself is examined, which EXPECT_THROW
    // does not allow. The added failure is reached only when nothing was thrown.
    try {
        UIElement::MouseDownEvent->callHandlers(control.get(), nullptr);
        ADD_FAILURE() << "null arguments accepted";
    } catch (const VerifyException& e) {
        const std::basic_string<TChar> file = e.getSourceFile();
        // Only the tail of the path is searched for, since the part before it depends on where the
        // tree was built. It shows that the null check sits in the invoker in the header.
        EXPECT_NE(file.find(NR_T("include/Nerova/GUI/UIElement.h")), std::basic_string<TChar>::npos);
    }
}

TEST(ElementProperties, ChangesAndEventsOfOneClassAreRefusedOnAnotherClass)
{
    // A change or an event can be raised on any object; its function, made
    // for its own class, must not take an object of another class for one.
    RefPtr<PilePanel> panel(new PilePanel());
    RefPtr<Style> style(new Style());
    RefPtr<Control> control(new Control());
    RefPtr<Thumb> thumb(new Thumb());
    // The thumb is passed as a value of the change, so a callback that wrongly took the panel for
    // a track could attach it. Its parent is still null afterwards, so the refusal comes before
    // any such step.
    EXPECT_THROW(panel->raisePropertyChanged(Track::ThumbProperty, Variant(asObject(thumb.get())), Variant()),
        InvalidOperationException);
    EXPECT_EQ(thumb->getVisualParent(), nullptr);
    EXPECT_THROW(style->raisePropertyChanged(Control::BackgroundProperty, Variant(), Variant()),
        InvalidOperationException);
    EXPECT_THROW(style->raisePropertyChanged(UIElement::OpacityProperty, Variant(1.0f), Variant(0.5f)),
        InvalidOperationException);
    // The control starts unmarked, so the flag seen at the end of the test can only come from the
    // change raised there.
    EXPECT_EQ(control->getInvalidationFlags(), 0u);

    MouseEventArgs args;
    // Held through the common base type, so that events of different classes fit into one table.
    struct Case {
        const char* label;
        StaticTypedRoutedEvent* event;
        CoreObject* target;
    };
    const Case cases[] = {
        {"mouse down on a style", UIElement::MouseDownEvent, style.get()},
        {"double click on a panel", Control::MouseDoubleClickEvent, panel.get()},
        {"click on a control", UIButton::ClickEvent, control.get()},
        {"drag on a control", Thumb::DragStartedEvent, control.get()},
        {"key up on nothing", UIElement::KeyUpEvent, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Calls the event directly, without the object's own search for it, so the class check has
        // to be in the event's function. A null target is refused with the same exception.
        EXPECT_THROW(c.event->callHandlers(c.target, &args), InvalidOperationException);
    }
    // Their own classes, and classes derived from them, take them.
    bool handled = false;
    // The assignment is also the return value, so the handler records that it ran and reports the
    // event as handled in one step.
    control->getMouseDoubleClickSlot().addHandler([&](RoutedEventArgs*) { return handled = true; });
    EXPECT_TRUE(Control::MouseDoubleClickEvent->callHandlers(control.get(), &args));
    EXPECT_TRUE(handled);
    // False here means that no handler was added; the panel derives from UIElement, so the call is
    // accepted and does not throw.
    EXPECT_FALSE(UIElement::MouseDownEvent->callHandlers(panel.get(), &args));
    // The same empty change that the style refused above is taken by a control, which it marks
    // although no value was stored.
    control->raisePropertyChanged(Control::BackgroundProperty, Variant(), Variant());
    EXPECT_NE(control->getInvalidationFlags(), 0u);
}

TEST(ElementProperties, EachClassHasItsOwnFlagWordAndSlots)
{
    RefPtr<Track> track(new Track());
    // The accessors are asked about one and the same track, so three different addresses mean that
    // each class in the chain keeps a flag word of its own inside the object.
    std::uint32_t* trackWord = Track::getClassTypeInfo()->getFlagWordAccessor()(track.get());
    std::uint32_t* controlWord = Control::getClassTypeInfo()->getFlagWordAccessor()(track.get());
    std::uint32_t* elementWord = UIElement::getClassTypeInfo()->getFlagWordAccessor()(track.get());
    EXPECT_NE(trackWord, controlWord);
    EXPECT_NE(controlWord, elementWord);
    EXPECT_NE(trackWord, elementWord);
    *trackWord = 1u << 5; // Track's Thumb
    // Only the bit was written and no thumb was set, so the answer comes from the flag word of the
    // property's owner class. The word is cleared again so that the track does not go on claiming
    // a value it lacks.
    EXPECT_TRUE(track->hasLocalValue(Track::ThumbProperty));
    EXPECT_FALSE(track->hasLocalValue(Control::TemplateProperty)); // bit 5 of another word
    *trackWord = 0;

    // Only the inheriting properties get a cache record; every property has
    // its own slot.
    EXPECT_NE(Control::FontSizeProperty->getInstanceData(track.get()), nullptr);
    // Two inheriting properties of one element must not share a record, or a value cached for one
    // would be taken for the other.
    EXPECT_NE(Control::FontSizeProperty->getInstanceData(track.get()),
        Control::FontFamilyProperty->getInstanceData(track.get()));
    // Background has no cache record, yet the accessors below still give it and Foreground
    // separate places. Code that asks for instance data therefore has to expect null.
    EXPECT_EQ(Control::BackgroundProperty->getInstanceData(track.get()), nullptr);
    EXPECT_NE(Control::BackgroundProperty->getInstanceDataAccessor()(track.get()),
        Control::ForegroundProperty->getInstanceDataAccessor()(track.get()));
}
