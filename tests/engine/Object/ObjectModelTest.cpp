/*
 * Exercises the object model through hand-made classes and descriptors: type records and their
 * property registrations, variants, parent and child links, inherited-value caches and routed
 * events. Node supplies the type record, flag word and property slot that the property and event
 * tests work on, while freshRecord() gives the registration test records of its own. Objects made
 * with new start with one reference, and each test gives that reference back with release() once
 * its links have been checked. Descriptors and handlers registered on Node are static, because
 * Node's record lasts as long as the program and must not be left with pointers to dead locals.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/CoreObject.h>
#include <Nerova/EventArgs.h>
#include <Nerova/Property.h>
#include <Nerova/PropertyInstanceData.h>
#include <Nerova/RoutedEvent.h>
#include <Nerova/TypeInfo.h>
#include <Nerova/Variant.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Nerova;

namespace {

// A reflected test class with a flag word and one inheritable property slot.
class Node : public CoreObject {
public:
    static TypeInfo* getClassTypeInfo()
    {
        // Built on the first call, so a static descriptor elsewhere can ask for it at any time.
        // The lambda tells the record where an object keeps its flag word, and its cast is valid
        // just for objects that really are Nodes.
        static TypeInfo record(NR_T("Node"), CoreObject::getCoreObjectTypeInfo(),
            [](CoreObject* o) { return &static_cast<Node*>(o)->flags; });
        return &record;
    }
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    // Returns the address of the slot, not the pointer in it, so that instance data can be put
    // into a slot that is still empty.
    static std::shared_ptr<PropertyInstanceData>* inheritedSlot(CoreObject* o)
    {
        return &static_cast<Node*>(o)->inherited;
    }

    std::uint32_t flags = 0;
    std::shared_ptr<PropertyInstanceData> inherited;
};

class NamedProperty : public Property {
public:
    // Both optional arguments default to null, which is enough for tests that look at registration
    // alone.
    NamedProperty(
        TypeInfo* owner, PropertyMetadata* metadata = nullptr, InstanceDataAccessor accessor = nullptr) :
        Property(owner, metadata, accessor),
        m_name(NR_T("P"))
    { }
    const String& getName() const override { return m_name; }

private:
    String m_name;
};

// A fresh record per test, so registrations do not leak between tests.
TypeInfo* freshRecord()
{
    // The vector owns the records until the program ends. Each record sits in its own allocation,
    // so the pointers handed out stay valid when the vector grows. The flag accessor answers null,
    // so these records serve for registration and not for objects with flags.
    static std::vector<std::unique_ptr<TypeInfo>> records;
    records.push_back(std::make_unique<TypeInfo>(NR_T("Fresh"), CoreObject::getCoreObjectTypeInfo(),
        [](CoreObject*) -> std::uint32_t* { return nullptr; }));
    return records.back().get();
}

} // namespace

TEST(TypeInfo, ThirtyTwoPropertiesAtMostAndEachRegisteredOnce)
{
    TypeInfo* record = freshRecord();
    std::vector<std::unique_ptr<NamedProperty>> properties;
    // One descriptor more than a record accepts: numbers 0 to 31 fit and number 32 is the one
    // refused.
    for (int i = 0; i < 33; ++i) {
        properties.push_back(std::make_unique<NamedProperty>(record));
    }
    for (int i = 0; i < 32; ++i) {
        record->registerProperty(properties[i].get());
        EXPECT_EQ(properties[i]->getIndex(), i);
    }
    EXPECT_THROW(record->registerProperty(properties[32].get()), VerifyException);
    // The refused descriptor is left unregistered and the count stays at 32, so a failed
    // registration changes neither side.
    EXPECT_FALSE(properties[32]->isRegistered());
    EXPECT_EQ(record->getProperties().getCount(), 32);

    // The same descriptor on a second record.
    EXPECT_THROW(freshRecord()->registerProperty(properties[0].get()), VerifyException);
}

TEST(Variant, GettersRequireTheirExactType)
{
    Variant f(1.5f);
    EXPECT_FLOAT_EQ(f.getFloat(), 1.5f);
    // The getters do not convert: a Float holding 1.5 is not readable as an Int, and a default
    // variant, which is Null, is not readable as an Object.
    EXPECT_THROW(f.getInt(), InvalidOperationException);
    EXPECT_THROW(Variant().getObject(), InvalidOperationException);
    EXPECT_THROW(Variant(true).getString(), InvalidOperationException);
    EXPECT_EQ(Variant(7).getInt(), 7);
    EXPECT_TRUE(Variant(true).getBool());
    EXPECT_EQ(std::basic_string<TChar>(Variant(String(NR_T("abc"))).getString().getCStr()), NR_T("abc"));
    Rect r{1, 2, 3, 4};
    EXPECT_FLOAT_EQ(Variant(r).getRect().height, 4.0f);
    // A null object pointer still makes a variant of type Object, unlike the default constructor.
    // The cast is what selects the object constructor.
    EXPECT_EQ(Variant(static_cast<CoreObject*>(nullptr)).getType(), VariantType::Object);
    EXPECT_EQ(Variant(static_cast<CoreObject*>(nullptr)).getObject(), nullptr);

    // Written as try and catch because the exception itself is examined: its source file must name
    // the variant's source. FAIL() covers the case where nothing is thrown.
    try {
        Variant().getBool();
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(std::basic_string<TChar>(e.getSourceFile()).find(NR_T("src/Variant")),
            std::basic_string<TChar>::npos);
    }
}

TEST(Variant, ObjectValuesCountTheirReference)
{
    auto* object = new CoreObject();
    {
        Variant held(object);
        // One reference belongs to this test and one to the variant; the copy below makes it three
        // until its scope ends.
        EXPECT_EQ(object->getReferenceCount(), 2);
        {
            Variant copy(held);
            EXPECT_EQ(object->getReferenceCount(), 3);
        }
        EXPECT_EQ(object->getReferenceCount(), 2);

        // Copying a variant onto itself keeps its object alive.
        held = held;
        EXPECT_EQ(object->getReferenceCount(), 2);
        EXPECT_EQ(held.getObject(), object);

        // Setting null gives the reference back at once but keeps the type Object. The variant's
        // destructor then has nothing to release, so the count is still 1 after the scope.
        held.setObject(nullptr);
        EXPECT_EQ(object->getReferenceCount(), 1);
        EXPECT_EQ(held.getType(), VariantType::Object);
        EXPECT_EQ(held.getObject(), nullptr);
    }
    EXPECT_EQ(object->getReferenceCount(), 1);
    object->release();
}

TEST(CoreObject, ChildrenKeepTheirParentLinks)
{
    auto* parent = new CoreObject();
    auto* a = new CoreObject();
    auto* b = new CoreObject();
    auto* c = new CoreObject();
    parent->getChildren().add(a);
    parent->getChildren().insert(1, b); // at the count: appends
    EXPECT_EQ(a->getParent(), parent);
    EXPECT_EQ(parent->getChildren().getAt(1), b);

    // An object that already has a parent is refused, and nothing changes.
    auto* other = new CoreObject();
    EXPECT_THROW(other->getChildren().add(a), InvalidOperationException);
    EXPECT_EQ(other->getChildren().getCount(), 0);
    EXPECT_EQ(a->getParent(), parent);

    // Replacing a child detaches the replaced one.
    parent->getChildren().set(0, c);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), parent);
    // The list now holds c and b, so index 2 equals the count and is out of range. Removing an
    // object that is not a child merely answers false.
    EXPECT_THROW(parent->getChildren().removeAt(2), OutOfRangeException);
    EXPECT_FALSE(parent->getChildren().remove(a));

    // Destroying a child takes it out of its parent.
    b->release();
    EXPECT_EQ(parent->getChildren().getCount(), 1);

    // Destroying the parent leaves its children parentless.
    parent->release();
    EXPECT_EQ(c->getParent(), nullptr);
    a->release();
    c->release();
    other->release();
}

TEST(CoreObject, MovingAnObjectClearsTheInheritedCachesOfItsSubtree)
{
    // Descriptors are static, as in the engine, and registered once however
    // often the test runs.
    static PropertyMetadata inherits(Variant::Null, PropertyOptions::Inherits);
    static NamedProperty property(Node::getClassTypeInfo(), &inherits, &Node::inheritedSlot);
    if (!property.isRegistered()) {
        Node::getClassTypeInfo()->registerProperty(&property);
    }

    auto* first = new Node();
    auto* second = new Node();
    auto* moved = new Node();
    auto* grandchild = new Node();
    moved->getChildren().add(grandchild); // first parent: clears nothing
    EXPECT_EQ(grandchild->inherited, nullptr);

    first->getChildren().add(moved);
    // The two objects get nonzero values in different cache words, so a zero read later proves
    // that the word was cleared on the moved object and on its child alike.
    property.getInstanceData(moved)->setCacheWord(0, 5);
    property.getInstanceData(grandchild)->setCacheWord(1, 6);

    moved->setParent(first); // the same parent: nothing happens
    EXPECT_EQ(moved->inherited->getCacheWord(0), 5);

    // Leaving a parent clears the caches of the whole subtree, although grandchild's own parent
    // has not changed.
    first->getChildren().remove(moved);
    EXPECT_EQ(moved->inherited->getCacheWord(0), 0);
    EXPECT_EQ(grandchild->inherited->getCacheWord(1), 0);
    second->getChildren().add(moved);

    // The local-value test answers false on a fresh object, and false (without
    // reading anything) on an object of a class that does not own the property.
    EXPECT_FALSE(moved->hasLocalValue(&property));
    auto* plain = new CoreObject();
    EXPECT_FALSE(plain->hasLocalValue(&property));
    EXPECT_THROW(plain->hasLocalValue(nullptr), VerifyException);

    plain->release();
    first->release();
    second->release();
    moved->release();
    grandchild->release();
}

namespace {

// A global because the invoker is a plain function with nowhere else to keep a count. The test
// resets it before raising.
int g_invoked = 0;

bool countingInvoker(CoreObject*, RoutedEventArgs* args)
{
    ++g_invoked;
    args->setHandled(true);
    return true;
}

// The flag handles decides both the mark left on the arguments and the answer, so one handler can
// play the passing and the consuming role.
class ClassHandler : public RoutedEventClassHandler {
public:
    bool call(CoreObject*, RoutedEventArgs* args) override
    {
        ++calls;
        args->setHandled(handles);
        return handles;
    }
    int calls = 0;
    bool handles = false;
};

} // namespace

TEST(CoreObject, RoutedEventsGoToTheClassHandlerThenTheEventHandlers)
{
    static StaticTypedRoutedEvent clicked(String(NR_T("Clicked")), &countingInvoker);
    static StaticTypedRoutedEvent unknown(String(NR_T("Unknown")), &countingInvoker);
    static ClassHandler handler;
    if (!clicked.isRegistered()) {
        Node::getClassTypeInfo()->registerRoutedEvent(&clicked);
    }
    // The event is registered by now, whether in this run or an earlier one, so another
    // registration must be refused.
    EXPECT_THROW(Node::getClassTypeInfo()->registerRoutedEvent(&clicked), VerifyException);
    Node::getClassTypeInfo()->registerClassHandler(&clicked, &handler);
    handler.calls = 0;
    handler.handles = false;

    // A class handler that leaves the event unhandled passes it on to the
    // event's own handlers.
    auto* node = new Node();
    RoutedEventArgs args;
    g_invoked = 0;
    EXPECT_TRUE(node->raiseRoutedEvent(&clicked, &args));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(g_invoked, 1);

    // No record in the chain registered it, and there is no class handler.
    RoutedEventArgs other;
    // The invoker of this event must not run either: it shares g_invoked, which is still expected
    // to be 1 further down.
    EXPECT_FALSE(node->raiseRoutedEvent(&unknown, &other));

    handler.handles = true;
    // Each raise gets new arguments, since the handlers write the handled mark into them and an
    // old mark would blur the result.
    RoutedEventArgs third;
    EXPECT_TRUE(node->raiseRoutedEvent(&clicked, &third));
    EXPECT_EQ(handler.calls, 2);
    EXPECT_EQ(g_invoked, 1); // handled by the class handler

    EXPECT_THROW(node->raiseRoutedEvent(nullptr, &third), VerifyException);
    EXPECT_THROW(node->raiseRoutedEvent(&clicked, nullptr), VerifyException);
    node->release();
}

TEST(EventArgs, RecordsExistFromLoad)
{
    EXPECT_EQ(std::basic_string<TChar>(CoreObject::getCoreObjectTypeInfo()->getName().getCStr()),
        NR_T("CoreObject"));
    EXPECT_EQ(PropertyChangedEventArgs::getClassTypeInfo()->getBase(), CoreObject::getCoreObjectTypeInfo());
    EXPECT_EQ(RoutedEventArgs::getClassTypeInfo()->getBase(), CoreObject::getCoreObjectTypeInfo());
    EventArgs plain;
    // EventArgs itself reports the record of CoreObject, whereas the two derived argument classes
    // above have records of their own directly below it.
    EXPECT_EQ(plain.getTypeInfo(), CoreObject::getCoreObjectTypeInfo());
    EXPECT_EQ(plain.getBindingTypeData(), nullptr);
}
