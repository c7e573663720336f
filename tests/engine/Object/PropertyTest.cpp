#include <Nerova/AttachedProperty.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/CoreObject.h>
#include <Nerova/EventArgs.h>
#include <Nerova/GenericCoreList.h>
#include <Nerova/Graphics/ColorBrush.h>
#include <Nerova/Property.h>
#include <Nerova/PropertyRegistration.h>
#include <Nerova/RoutedEvent.h>
#include <Nerova/TypeInfo.h>
#include <Nerova/TypedProperty.h>
#include <Nerova/Variant.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Nerova;

namespace {

// The numbers matter: an Int variant of 2 must arrive as Third, and a Null variant as First, which
// is 0.
enum class Mode { First = 0, Second = 1, Third = 2 };

// Serves as a list element and as an object that is neither a brush nor a list, for the refusals.
class Item : public CoreObject { };

// A reflected class with one member per kind of value type, counting the
// calls of its accessors and the changes that reach its callback.
class Widget : public CoreObject {
public:
    static TypeInfo* getClassTypeInfo()
    {
        // Made on the first call, which comes from the Descriptors members while they are being
        // constructed.
        static TypeInfo record(NR_T("Widget"), CoreObject::getCoreObjectTypeInfo(), &flagWord);
        return &record;
    }
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }
    static std::uint32_t* flagWord(CoreObject* object) { return &static_cast<Widget*>(object)->flags; }

    // The two raw pointers own a reference that their setters took, so it is given back here. The
    // fill handle releases its own.
    ~Widget() override
    {
        if (border) {
            border->release();
        }
        if (items) {
            items->release();
        }
    }

    // Every change raised on the widget passes here on its way to the
    // property's changed function.
    void onPropertyChanged(PropertyChangedEventArgs* args) override
    {
        // Counted before the base class passes the change on, so it also counts properties whose
        // metadata has no callback.
        ++raised;
        CoreObject::onPropertyChanged(args);
    }

    // Copies the values out of the arguments, so that a test can read them after the set has
    // returned. It also records size as it stands at this moment, which shows whether the store
    // came before the callback.
    void onChanged(PropertyChangedEventArgs* e)
    {
        ++changes;
        lastProperty = e->getProperty();
        lastNew = e->getNewValue();
        lastOld = e->getOldValue();
        valueSeenByCallback = size;
    }

    std::uint32_t flags = 0;
    float size = 0.0f;
    int count = 0;
    Mode mode = Mode::First;
    Variant tag;
    String text;
    RefPtr<Brush> fill;
    // Both raw pointers hold a counted reference while they are not null. Code that writes them
    // directly would have to keep the counts itself.
    Brush* border = nullptr;
    GenericCoreList<Item*>* items = nullptr;

    // The two counters differ on purpose: raised goes up for every change, changes just for
    // properties whose metadata names onChanged. Setting fill, border or items therefore moves the
    // first and not the second.
    int raised = 0;
    int changes = 0;
    // Counted by the getters of size and border alone. A set also calls the getter for the old
    // value, so a test that counts getter calls resets this first.
    int getterCalls = 0;
    const Property* lastProperty = nullptr;
    Variant lastNew;
    Variant lastOld;
    // Starts at a value that no test stores in size, so it also shows that the callback has not
    // run.
    float valueSeenByCallback = -1.0f;
};

// The cast is unchecked. It is valid in the setters and getters below because the property refuses
// a target of another class before calling them.
Widget* widget(CoreObject* o) { return static_cast<Widget*>(o); }

// T is not used in the body; it lets each property name the function with its own value type. The
// work is to find the callback in the property's metadata and call it on the target as a Widget.
template <typename T>
void notify(CoreObject* target, PropertyChangedEventArgs* args)
{
    Registration::callMetadataCallback<Widget>(target, args);
}

// The descriptors, made once for the whole program.
struct Descriptors {
    // Shared by the properties whose tests look at the callback, including those that are not
    // floats. The default of 0 is not what a new Widget reads from; its members have initial
    // values of their own.
    PropertyMetadata sizeMetadata{Variant(0.0f), &Widget::onChanged};
    // Has no callback, so changes of fill, border and items stop after being raised and leave no
    // copy of the value in lastNew or lastOld.
    PropertyMetadata plainMetadata{Variant(0)};
    TypedProperty<float> size{Widget::getClassTypeInfo(), NR_T("Size")};
    TypedProperty<float> sizeWithoutGetter{Widget::getClassTypeInfo(), NR_T("SizeWithoutGetter")};
    TypedProperty<float> sizeWithoutSetter{Widget::getClassTypeInfo(), NR_T("SizeWithoutSetter")};
    TypedProperty<int> count{Widget::getClassTypeInfo(), NR_T("Count")};
    TypedProperty<Mode> mode{Widget::getClassTypeInfo(), NR_T("Mode")};
    TypedProperty<Variant> tag{Widget::getClassTypeInfo(), NR_T("Tag")};
    TypedProperty<String> text{Widget::getClassTypeInfo(), NR_T("Text")};
    TypedProperty<RefPtr<Brush>> fill{Widget::getClassTypeInfo(), NR_T("Fill")};
    TypedProperty<Brush*> border{Widget::getClassTypeInfo(), NR_T("Border")};
    TypedProperty<GenericCoreList<Item*>*> items{Widget::getClassTypeInfo(), NR_T("Items")};
    // Gets its metadata here and has no define() call below, so it has neither setter nor getter.
    StaticAttachedProperty attached{Widget::getClassTypeInfo(), &plainMetadata, NR_T("Column")};

    Descriptors()
    {
        // The arguments are the setter, the getter, the notify function, one that is null
        // throughout this class, and the metadata. A null setter or getter makes the property
        // refuse that operation.
        size.define([](CoreObject* o, float v) { widget(o)->size = v; },
            [](CoreObject* o) {
                ++widget(o)->getterCalls;
                return widget(o)->size;
            },
            &notify<float>, nullptr, &sizeMetadata);
        sizeWithoutGetter.define([](CoreObject* o, float v) { widget(o)->size = v; }, nullptr, &notify<float>,
            nullptr, &sizeMetadata);
        sizeWithoutSetter.define(
            nullptr, [](CoreObject* o) { return widget(o)->size; }, &notify<float>, nullptr, &sizeMetadata);
        count.define([](CoreObject* o, int v) { widget(o)->count = v; },
            [](CoreObject* o) { return widget(o)->count; }, &notify<int>, nullptr, &sizeMetadata);
        mode.define([](CoreObject* o, Mode v) { widget(o)->mode = v; },
            [](CoreObject* o) { return widget(o)->mode; }, &notify<Mode>, nullptr, &sizeMetadata);
        // The variant is stored whole, so this property keeps the type of what it is given, where
        // the others demand one.
        tag.define([](CoreObject* o, Variant v) { widget(o)->tag.copy(v); },
            [](CoreObject* o) { return widget(o)->tag; }, &notify<Variant>, nullptr, &sizeMetadata);
        text.define([](CoreObject* o, String v) { widget(o)->text = v; },
            [](CoreObject* o) { return widget(o)->text; }, &notify<String>, nullptr, &sizeMetadata);
        fill.define([](CoreObject* o, RefPtr<Brush> v) { widget(o)->fill = v; },
            [](CoreObject* o) { return widget(o)->fill; }, &notify<RefPtr<Brush>>, nullptr, &plainMetadata);
        border.define(
            [](CoreObject* o, Brush* v) {
                // The new brush is referenced before the old one is released. If both are the same
                // brush and the widget holds its last reference, the reverse order would destroy
                // it and store a dangling pointer.
                if (v) {
                    v->addRef();
                }
                if (widget(o)->border) {
                    widget(o)->border->release();
                }
                widget(o)->border = v;
            },
            [](CoreObject* o) {
                ++widget(o)->getterCalls;
                return widget(o)->border;
            },
            &notify<Brush*>, nullptr, &plainMetadata);
        items.define(
            [](CoreObject* o, GenericCoreList<Item*>* v) {
                if (v) {
                    v->addRef();
                }
                // Released after the new list is referenced, for the same reason as in the border
                // setter.
                if (widget(o)->items) {
                    widget(o)->items->release();
                }
                widget(o)->items = v;
            },
            [](CoreObject* o) { return widget(o)->items; }, &notify<GenericCoreList<Item*>*>, nullptr,
            &plainMetadata);
    }
};

// Built on first use and kept to the end of the program. The descriptors hold no widget's values,
// so tests can share them in any order.
Descriptors& descriptors()
{
    static Descriptors instance;
    return instance;
}

// Runs the action and answers the source file named by its exception. If nothing is thrown the
// answer is a text that matches no path, so the comparison fails with a clear cause; exceptions of
// other types pass through.
std::basic_string<TChar> sourceFileOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const InvalidOperationException& e) {
        return e.getSourceFile();
    }
    return NR_T("(nothing thrown)");
}

bool endsWith(const std::basic_string<TChar>& text, const std::basic_string<TChar>& tail)
{
    // The size test must come first, because the unsigned subtraction would wrap for a text
    // shorter than the tail. For a text of 30 characters and a tail of 25, the comparison starts
    // at position 5.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(TypedProperty, ASetRaisesTheChangeWithTheValueReadBeforeTheStore)
{
    Descriptors& d = descriptors();
    RefPtr<Widget> w(new Widget());
    // Written to the member directly, so no change is raised and the counters are still 0 when the
    // first set runs.
    w->size = 2.0f;

    d.size.setTypedValue(w.get(), 5.0f);
    EXPECT_EQ(w->changes, 1);
    EXPECT_EQ(w->lastProperty, &d.size);
    EXPECT_FLOAT_EQ(w->lastOld.getFloat(), 2.0f);
    EXPECT_FLOAT_EQ(w->lastNew.getFloat(), 5.0f);
    EXPECT_FLOAT_EQ(w->valueSeenByCallback, 5.0f); // the callback runs after the store

    // The same value again raises again, with equal old and new values.
    d.size.setTypedValue(w.get(), 5.0f);
    EXPECT_EQ(w->changes, 2);
    EXPECT_FLOAT_EQ(w->lastOld.getFloat(), 5.0f);
    EXPECT_FLOAT_EQ(w->lastNew.getFloat(), 5.0f);
    EXPECT_EQ(w->flags, 0u); // a set leaves the local-value flags alone

    // Without a getter the old value is Null.
    d.sizeWithoutGetter.setTypedValue(w.get(), 6.0f);
    EXPECT_EQ(w->changes, 3);
    // The setter still runs and the change is still raised; only the old value is unknown. Null
    // keeps that apart from a real old value of 5.
    EXPECT_EQ(w->lastOld.getType(), VariantType::Null);
    EXPECT_FLOAT_EQ(w->size, 6.0f);

    // Without a setter nothing is stored and nothing raised.
    EXPECT_THROW(d.sizeWithoutSetter.setTypedValue(w.get(), 9.0f), InvalidOperationException);
    EXPECT_THROW(d.sizeWithoutSetter.setValue(w.get(), Variant(9.0f)), InvalidOperationException);
    EXPECT_EQ(w->changes, 3);
    EXPECT_FLOAT_EQ(w->size, 6.0f);
}

TEST(TypedProperty, SetValueAcceptsOnlyTheVariantTheValueTypeNeeds)
{
    Descriptors& d = descriptors();
    // Item and brush are held by plain pointers with one reference each, so the counts at the end
    // show whether a set, accepted or refused, left one behind.
    auto* item = new Item();
    auto* brush = new ColorBrush(1, 0, 0, 1);
    RefPtr<GenericCoreList<Item*>> list(new GenericCoreList<Item*>());

    struct Case {
        const char* what;
        Property* property;
        Variant value;
        bool accepted;
    };
    // A value must have the exact variant type, so 1 is refused for a float and 1.0 for an int.
    // Enums take Int and also Null. Brush properties take an Object variant whose object is a
    // brush or null, but refuse a Null variant and the number 0. List properties need a list
    // variant, and the last row shows that the object inside must be of the right class too.
    std::vector<Case> cases = {
        {"int from Int", &d.count, Variant(7), true},
        {"int from Float", &d.count, Variant(1.0f), false},
        {"float from Float", &d.size, Variant(1.5f), true},
        {"float from Int", &d.size, Variant(1), false},
        {"String from String", &d.text, Variant(String(NR_T("abc"))), true},
        {"String from Int", &d.text, Variant(3), false},
        {"enum from Int", &d.mode, Variant(2), true},
        {"enum from Null", &d.mode, Variant(), true},
        {"enum from Float", &d.mode, Variant(1.0f), false},
        {"enum from Bool", &d.mode, Variant(true), false},
        {"Variant from String", &d.tag, Variant(String(NR_T("t"))), true},
        {"Variant from Null", &d.tag, Variant(), true},
        {"Variant from Object", &d.tag, Variant(static_cast<CoreObject*>(item)), true},
        {"brush handle from a brush", &d.fill, Variant(static_cast<CoreObject*>(brush)), true},
        {"brush handle from null", &d.fill, Variant(static_cast<CoreObject*>(nullptr)), true},
        {"brush handle from another object", &d.fill, Variant(static_cast<CoreObject*>(item)), false},
        {"brush handle from Int", &d.fill, Variant(0), false},
        {"brush pointer from a brush", &d.border, Variant(static_cast<CoreObject*>(brush)), true},
        {"brush pointer from another object", &d.border, Variant(static_cast<CoreObject*>(item)), false},
        {"brush pointer from a list", &d.border, Variant::fromList(list.get()), false},
        {"brush pointer from Null", &d.border, Variant(), false},
        {"list from a list", &d.items, Variant::fromList(list.get()), true},
        {"list from an object", &d.items, Variant(static_cast<CoreObject*>(item)), false},
        {"list from a list of another kind", &d.items, Variant::fromList(brush), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new widget for each case, so the counters start at 0 and a refused set can be checked
        // against the initial member values.
        RefPtr<Widget> w(new Widget());
        if (c.accepted) {
            EXPECT_NO_THROW(c.property->setValue(w.get(), c.value));
            EXPECT_EQ(w->raised, 1);
        } else {
            EXPECT_THROW(c.property->setValue(w.get(), c.value), InvalidOperationException);
            // Refusal happens before the setter and before the change is raised, so the widget
            // must look untouched.
            EXPECT_EQ(w->raised, 0);
            EXPECT_EQ(w->count, 0);
            EXPECT_FLOAT_EQ(w->size, 0.0f);
            EXPECT_EQ(w->mode, Mode::First);
            EXPECT_EQ(w->fill.get(), nullptr);
            EXPECT_EQ(w->border, nullptr);
            EXPECT_EQ(w->items, nullptr);
        }
    }
    // The variants in the table hold references to the item and the brush, so they have to go
    // before the counts can drop to 1. The widgets are already gone by then.
    cases.clear();
    EXPECT_EQ(item->getReferenceCount(), 1);
    EXPECT_EQ(brush->getReferenceCount(), 1);
    item->release();
    brush->release();
}

TEST(TypedProperty, ValuesArriveAsGiven)
{
    Descriptors& d = descriptors();
    RefPtr<Widget> w(new Widget());
    d.mode.setValue(w.get(), Variant(2));
    EXPECT_EQ(w->mode, Mode::Third);
    d.mode.setValue(w.get(), Variant());
    EXPECT_EQ(w->mode, Mode::First);
    // An enum is read back as Int, the same type that it is set from.
    EXPECT_EQ(d.mode.getValue(w.get()).getType(), VariantType::Int);

    String text(NR_T("shared"));
    d.text.setTypedValue(w.get(), text);
    // Neither the set nor the read duplicates the characters: the member and the returned variant
    // still share the core of the original string.
    EXPECT_TRUE(w->text.sharesCoreWith(text));
    EXPECT_TRUE(d.text.getValue(w.get()).getString().sharesCoreWith(text));

    d.tag.setValue(w.get(), Variant(String(NR_T("tag"))));
    EXPECT_EQ(std::basic_string<TChar>(w->tag.getString().getCStr()), NR_T("tag"));
    // The same property now takes another variant type, and the number replaces the string
    // completely.
    d.tag.setValue(w.get(), Variant(3));
    EXPECT_EQ(w->tag.getInt(), 3);
}

TEST(TypedProperty, AnObjectOfAnotherClassIsNeverTouched)
{
    Descriptors& d = descriptors();
    RefPtr<CoreObject> plain(new CoreObject());
    RefPtr<ColorBrush> brush(new ColorBrush(0, 0, 0, 1));
    // A plain base object, an object of an unrelated class and null: none may reach the accessors,
    // whose cast to Widget would then be wrong.
    const std::vector<CoreObject*> targets = {plain.get(), brush.get(), nullptr};
    for (CoreObject* target : targets) {
        EXPECT_THROW(d.size.setValue(target, Variant(1.0f)), InvalidOperationException);
        EXPECT_THROW(d.size.setTypedValue(target, 1.0f), InvalidOperationException);
        EXPECT_THROW(d.size.getValue(target), InvalidOperationException);
        EXPECT_THROW(d.items.addItem(target, Variant()), InvalidOperationException);
    }
    // A setter run on the brush by mistake would have written into its memory. The unchanged count
    // shows that the refused calls kept no reference either.
    EXPECT_FLOAT_EQ(brush->getRed(), 0.0f);
    EXPECT_EQ(brush->getReferenceCount(), 1);
}

TEST(TypedProperty, AChangeRaisedOnAnObjectOfAnotherClassIsRefused)
{
    // The changed function would call the widget's callback on whatever
    // object the change was raised on.
    Descriptors& d = descriptors();
    RefPtr<CoreObject> plain(new CoreObject());
    RefPtr<ColorBrush> brush(new ColorBrush(0, 0, 0, 1));
    for (CoreObject* target : {plain.get(), static_cast<CoreObject*>(brush.get())}) {
        EXPECT_THROW(
            target->raisePropertyChanged(&d.size, Variant(1.0f), Variant(0.0f)), InvalidOperationException);
        // A property whose metadata has no callback refuses it too.
        EXPECT_THROW(target->raisePropertyChanged(&d.fill, Variant(), Variant()), InvalidOperationException);
    }
    PropertyChangedEventArgs args(&d.size, Variant(1.0f), Variant(0.0f));
    EXPECT_THROW(d.size.notifyPropertyChanged(nullptr, &args), InvalidOperationException);
    EXPECT_FLOAT_EQ(brush->getRed(), 0.0f);
    // On a widget the change arrives.
    RefPtr<Widget> w(new Widget());
    w->raisePropertyChanged(&d.size, Variant(1.0f), Variant(0.0f));
    EXPECT_EQ(w->changes, 1);
}

TEST(TypedProperty, CountedValuesKeepExactlyTheTargetsReference)
{
    Descriptors& d = descriptors();
    RefPtr<Widget> w(new Widget());
    auto* brush = new ColorBrush(0, 1, 0, 1);

    d.fill.setValue(w.get(), Variant(static_cast<CoreObject*>(brush)));
    EXPECT_EQ(brush->getReferenceCount(), 2); // the caller's and the target's
    {
        Variant value = d.fill.getValue(w.get());
        EXPECT_EQ(value.getType(), VariantType::Object);
        EXPECT_EQ(value.getObject(), brush);
        // One reference each for the test, the widget and the returned variant. The last is given
        // back when the scope ends.
        EXPECT_EQ(brush->getReferenceCount(), 3);
    }
    EXPECT_EQ(brush->getReferenceCount(), 2);

    d.border.setValue(w.get(), Variant(static_cast<CoreObject*>(brush)));
    EXPECT_EQ(brush->getReferenceCount(), 3);
    {
        Variant value = d.border.getValue(w.get());
        // The getter returns a bare pointer here and the variant still adds a reference of its
        // own: test, fill, border and variant make four.
        EXPECT_EQ(brush->getReferenceCount(), 4);
    }
    EXPECT_EQ(brush->getReferenceCount(), 3);

    // Clearing gives the target's references back; the change
    // notifications kept none.
    d.fill.setValue(w.get(), Variant(static_cast<CoreObject*>(nullptr)));
    d.border.setValue(w.get(), Variant(static_cast<CoreObject*>(nullptr)));
    // Two sets and two clears: setting null counts as a change like any other.
    EXPECT_EQ(w->raised, 4);
    EXPECT_EQ(brush->getReferenceCount(), 1);
    brush->release();
}

TEST(TypedProperty, AddItemGoesToListsOnly)
{
    Descriptors& d = descriptors();
    RefPtr<Widget> w(new Widget());
    auto* list = new GenericCoreList<Item*>();
    d.items.setTypedValue(w.get(), list);
    // The setter took a reference of its own, so after this the widget is the sole owner of the
    // list.
    list->release();

    RefPtr<Item> item(new Item());
    d.items.addItem(w.get(), Variant(static_cast<CoreObject*>(item.get())));
    ASSERT_EQ(w->items->getCount(), 1);
    EXPECT_EQ(w->items->getAt(0), item.get());
    // RefPtr took over the reference that came with new, so the second one is the list's.
    EXPECT_EQ(item->getReferenceCount(), 2); // the list holds one
    // A list accepts objects only, and the refused number must not lengthen it.
    EXPECT_THROW(d.items.addItem(w.get(), Variant(3)), InvalidOperationException);
    EXPECT_EQ(w->items->getCount(), 1);

    // Any other value type refuses the item after asking its getter.
    w->getterCalls = 0;
    EXPECT_THROW(d.size.addItem(w.get(), Variant(1.0f)), InvalidOperationException);
    // The getter runs before the refusal, because adding starts by reading the current value. The
    // border check below raises the count to 2 the same way.
    EXPECT_EQ(w->getterCalls, 1);
    EXPECT_THROW(
        d.border.addItem(w.get(), Variant(static_cast<CoreObject*>(item.get()))), InvalidOperationException);
    EXPECT_EQ(w->getterCalls, 2);
    EXPECT_THROW(d.sizeWithoutGetter.addItem(w.get(), Variant(1.0f)), InvalidOperationException);
    EXPECT_THROW(d.sizeWithoutGetter.getValue(w.get()), InvalidOperationException);

    // A list property that holds no list refuses the item.
    RefPtr<Widget> empty(new Widget());
    EXPECT_THROW(d.items.addItem(empty.get(), Variant(static_cast<CoreObject*>(item.get()))),
        InvalidOperationException);
    // Destroys the widget, whose destructor releases the list, which in turn releases the item.
    // The handle in this test is left as the sole owner.
    w.reset();
    EXPECT_EQ(item->getReferenceCount(), 1);
}

TEST(Property, QueriesAndTheFailuresOfEachKindOfDescriptor)
{
    Descriptors& d = descriptors();
    // The columns are the expected answers of hasGetter() and isList(). A missing setter does not
    // affect them, and the pointer to a brush is not taken for a list.
    struct Case {
        const Property* property;
        bool readable;
        bool list;
    };
    const Case cases[] = {
        {&d.size, true, false},
        {&d.sizeWithoutGetter, false, false},
        {&d.sizeWithoutSetter, true, false},
        {&d.count, true, false},
        {&d.mode, true, false},
        {&d.tag, true, false},
        {&d.text, true, false},
        {&d.fill, true, false},
        {&d.border, true, false},
        {&d.items, true, true},
        {&d.attached, false, false},
    };
    for (const Case& c : cases) {
        // The trace shows the length of the name, not the name: 5 means Count, but Size, Mode,
        // Text and Fill all show 4.
        SCOPED_TRACE(std::basic_string<TChar>(c.property->getName().getCStr()).size());
        EXPECT_EQ(c.property->hasGetter(), c.readable);
        EXPECT_EQ(c.property->isReadable(), c.property->hasGetter());
        EXPECT_EQ(c.property->isList(), c.list);
    }

    RefPtr<Widget> w(new Widget());
    EXPECT_TRUE(d.attached.isAttached());
    EXPECT_FALSE(d.attached.isRegistered());
    // An unregistered property also answers 0, the index that the first registered one gets, so
    // isRegistered() has to be asked to tell them apart.
    EXPECT_EQ(d.attached.getIndex(), 0);
    EXPECT_EQ(d.attached.getMetadata(), &d.plainMetadata);
    EXPECT_THROW(d.attached.setValue(w.get(), Variant(1)), InvalidOperationException);
    EXPECT_THROW(d.attached.getValue(w.get()), InvalidOperationException);
    EXPECT_THROW(d.attached.addItem(w.get(), Variant(1)), InvalidOperationException);

    // Every check of the family names the property header as its source.
    const std::basic_string<TChar> header = NR_T("include/Nerova/Property.h");
    // The actions capture the descriptors and the widget by reference, so they must run while both
    // are alive. They cover missing accessors, values that are not lists, a wrong variant type and
    // a null target.
    const std::vector<std::function<void()>> failures = {
        [&] { d.attached.setValue(w.get(), Variant(1)); },
        [&] { d.attached.getValue(w.get()); },
        [&] { d.attached.addItem(w.get(), Variant(1)); },
        [&] { d.sizeWithoutGetter.getValue(w.get()); },
        [&] { d.sizeWithoutGetter.addItem(w.get(), Variant()); },
        [&] { d.sizeWithoutSetter.setTypedValue(w.get(), 1.0f); },
        [&] { d.size.addItem(w.get(), Variant()); },
        [&] { d.border.addItem(w.get(), Variant()); },
        [&] { d.mode.setValue(w.get(), Variant(1.0f)); },
        [&] { d.size.setValue(nullptr, Variant(1.0f)); },
    };
    for (size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        // Only the end of the path is compared, since what comes before it depends on where the
        // sources were built.
        EXPECT_TRUE(endsWith(sourceFileOf(failures[i]), header));
    }
}

TEST(PropertyMetadata, HoldsItsDefaultOptionsAndCallback)
{
    PropertyMetadata plain(Variant(3));
    EXPECT_EQ(plain.getDefaultValue().getInt(), 3);
    EXPECT_EQ(plain.getOptions(), PropertyOptions::None);
    EXPECT_EQ(plain.getCallbackWrapper(), nullptr);

    PropertyMetadata withCallback(Variant(true), &Widget::onChanged);
    EXPECT_EQ(withCallback.getOptions(), PropertyOptions::None);
    // The metadata hands out its callback through a base type, so the cast recovers the wrapper
    // for Widget, which knows the function. It gives null for another kind of wrapper, and the
    // assertion stops the test before that is used.
    auto* wrapper = dynamic_cast<const PropertyMetadata::SimpleCallbackWrapper<Widget>*>(
        withCallback.getCallbackWrapper());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->getFunction(), &Widget::onChanged);

    // Options and callback can be given together, and neither may displace the other.
    PropertyMetadata inherits(Variant(String()), PropertyOptions::Inherits, &Widget::onChanged);
    EXPECT_TRUE(inherits.inherits());
    EXPECT_NE(inherits.getCallbackWrapper(), nullptr);
    EXPECT_EQ(PropertyMetadata().getDefaultValue().getType(), VariantType::Null);
}

TEST(RoutedEvent, CallHandlersAnswersWhatTheInvokerAnswers)
{
    // Static so that the lambdas can use it without a capture; a lambda without captures converts
    // to a plain function pointer.
    static int calls = 0;
    StaticTypedRoutedEvent handled(String(NR_T("Handled")), [](CoreObject*, RoutedEventArgs*) {
        ++calls;
        return true;
    });
    StaticTypedRoutedEvent passed(String(NR_T("Passed")), [](CoreObject*, RoutedEventArgs*) {
        ++calls;
        return false;
    });
    RefPtr<CoreObject> target(new CoreObject());
    RoutedEventArgs args;
    // The handlers are called directly, without a type record or class handler in between, so the
    // answer is the invoker's own. The last check confirms that this needs no registration.
    EXPECT_TRUE(handled.callHandlers(target.get(), &args));
    EXPECT_FALSE(passed.callHandlers(target.get(), &args));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(handled.isRegistered());
}
