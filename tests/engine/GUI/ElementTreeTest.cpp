/*
 * Links panels into small visual trees and checks what passes along the links: the
 * children-changed flag climbs to the ancestors, while a GUIContext goes down to the whole
 * subtree. The fixture gives each test a linked chain of three panels, a loose fourth and two
 * contexts. Since the tree holds no references, the RefPtr members decide how long an element
 * lives, and destroying one has to unlink it. Refused operations are checked for their exception
 * and for what they leave behind.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/GUI/GUIContext.h>
#include <Nerova/GUI/Panel.h>
#include <Nerova/GUI/UIElement.h>

#include <gtest/gtest.h>

#include <string>

using namespace Nerova;

namespace {

// A small tree of panels: root -> a -> b, and a loose element c.
class ElementTreeTest : public testing::Test {
protected:
    // Each panel must be owned by a member before it is linked, because addVisualChild adds no
    // reference that would keep it alive.
    void SetUp() override
    {
        root.reset(new Panel());
        a.reset(new Panel());
        b.reset(new Panel());
        c.reset(new Panel());
        root->addVisualChild(a.get());
        a->addVisualChild(b.get());
    }

    // Members are destroyed in reverse order, so a child still held here goes before its parent:
    // b, then a, then root.
    RefPtr<Panel> root, a, b, c;
    RefPtr<GUIContext> context{new GUIContext()};
    RefPtr<GUIContext> other{new GUIContext()};
};

// Narrows the message one character at a time, which suits the plain ASCII text the tests look
// for. The loop relies on the terminating zero.
std::string messageOf(const Exception& e)
{
    std::string text;
    for (const TChar* p = e.getMessage(); *p; ++p) {
        text.push_back(static_cast<char>(*p));
    }
    return text;
}

} // namespace

TEST_F(ElementTreeTest, AChildGetsItsParentsAndTheFlagsOfItsAncestors)
{
    EXPECT_EQ(a->getVisualParent(), root.get());
    EXPECT_EQ(a->getParent(), root.get());
    EXPECT_EQ(root->getVisualChildrenCount(), 1);
    EXPECT_EQ(root->getVisualChild(0), a.get());
    EXPECT_TRUE(b->isParentChanged());
    EXPECT_FALSE(root->isParentChanged());

    // Building the tree has already raised these flags, so they are lowered first; otherwise the
    // checks below would pass even if the new child raised nothing.
    root->setChildrenChanged(false);
    a->setChildrenChanged(false);
    b->addVisualChild(c.get());
    EXPECT_TRUE(b->isChildrenChanged());
    EXPECT_TRUE(a->isChildrenChanged());
    EXPECT_TRUE(root->isChildrenChanged());
    EXPECT_FALSE(c->isChildrenChanged());

    // Setting the flag false stays on the element.
    b->setChildrenChanged(false);
    EXPECT_FALSE(b->isChildrenChanged());
    EXPECT_TRUE(a->isChildrenChanged());

    // The tree holds no references.
    EXPECT_EQ(c->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 1);
}

TEST_F(ElementTreeTest, RemovingKeepsTheOtherChildrenInOrder)
{
    RefPtr<Panel> second(new Panel());
    RefPtr<Panel> third(new Panel());
    root->addVisualChild(second.get());
    root->addVisualChild(third.get());
    root->removeVisualChild(second.get());
    // The checks after this one index the children, so a wrong count ends the test here. The third
    // panel moves from index 2 to 1.
    ASSERT_EQ(root->getVisualChildrenCount(), 2);
    EXPECT_EQ(root->getVisualChild(0), a.get());
    EXPECT_EQ(root->getVisualChild(1), third.get());
    EXPECT_EQ(second->getVisualParent(), nullptr);
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_TRUE(root->isChildrenChanged()); // removing leaves the flags as they are
}

TEST_F(ElementTreeTest, RefusedChildrenLeaveBothTreesUnchanged)
{
    struct Case {
        const char* what;
        UIElement* parent;
        UIElement* child;
    };
    const Case invalidOperations[] = {
        {"a child that has a parent", c.get(), b.get()},
        {"the element itself", a.get(), a.get()},
        {"an ancestor", b.get(), root.get()},
    };
    for (const Case& k : invalidOperations) {
        SCOPED_TRACE(k.what);
        // Read before the attempt because the rows start from different states: c and b have no
        // children, a has one.
        const int count = k.parent->getVisualChildrenCount();
        // This differs by row too: a for the child b, root for the child a, and null for root.
        UIElement* parentBefore = k.child->getVisualParent();
        EXPECT_THROW(k.parent->addVisualChild(k.child), InvalidOperationException);
        EXPECT_EQ(k.parent->getVisualChildrenCount(), count);
        EXPECT_EQ(k.child->getVisualParent(), parentBefore);
    }
    EXPECT_THROW(root->addVisualChild(nullptr), ArgumentException);
    EXPECT_THROW(root->removeVisualChild(nullptr), ArgumentException);
    EXPECT_THROW(root->removeVisualChild(b.get()), InvalidOperationException); // a grandchild
    EXPECT_THROW(root->removeVisualChild(c.get()), InvalidOperationException); // no parent
    EXPECT_EQ(a->getVisualChildrenCount(), 1);
    EXPECT_EQ(b->getVisualParent(), a.get());
}

TEST_F(ElementTreeTest, TheContextFollowsTheRootOfTheSubtree)
{
    root->attachContext(context.get());
    EXPECT_EQ(a->getContext(), context.get());
    EXPECT_EQ(b->getContext(), context.get());

    // A child added below a context gets it, with its whole subtree.
    RefPtr<Panel> d(new Panel());
    c->addVisualChild(d.get());
    // c and d are linked while neither has a context, so this single add has to carry it down two
    // levels.
    b->addVisualChild(c.get());
    EXPECT_EQ(c->getContext(), context.get());
    EXPECT_EQ(d->getContext(), context.get());

    // Removing clears the context of the whole removed subtree.
    a->removeVisualChild(b.get());
    EXPECT_EQ(b->getContext(), nullptr);
    EXPECT_EQ(c->getContext(), nullptr);
    EXPECT_EQ(d->getContext(), nullptr);
    EXPECT_EQ(a->getContext(), context.get());

    // A parent without a context passes null down, clearing the subtree.
    b->attachContext(other.get());
    RefPtr<Panel> loose(new Panel());
    // Accepted although b has a context, since loose has none; the refusals in the next test
    // concern a parent that has one.
    loose->addVisualChild(b.get());
    EXPECT_EQ(b->getContext(), nullptr);
    EXPECT_EQ(d->getContext(), nullptr);
}

TEST_F(ElementTreeTest, ASecondContextIsRefusedBeforeAnythingChanges)
{
    root->attachContext(context.get());
    struct Case {
        const char* what;
        // Attached to the child, or to its own child if onDescendant is set, before the child is
        // offered to b, which already has a context from root.
        GUIContext* own;
        bool onDescendant;
    };
    const Case cases[] = {
        {"the same context", context.get(), false},
        {"another context", other.get(), false},
        {"a context further down", other.get(), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RefPtr<Panel> child(new Panel());
        RefPtr<Panel> grandChild(new Panel());
        // Linked before the context is attached. In the last row only grandChild has one, so
        // looking at the offered child alone would miss it.
        child->addVisualChild(grandChild.get());
        (k.onDescendant ? grandChild : child)->attachContext(k.own);
        try {
            b->addVisualChild(child.get());
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentException& e) {
            EXPECT_NE(messageOf(e).find("GUIContext attached."), std::string::npos);
        }
        // The whole subtree is checked before anything is linked, so a refused child has no parent
        // and keeps its context.
        EXPECT_EQ(b->getVisualChildrenCount(), 0);
        EXPECT_EQ(child->getVisualParent(), nullptr);
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_EQ((k.onDescendant ? grandChild : child)->getContext(), k.own);
    }

    // Attaching directly: the elements visited before the one that has a
    // context keep the new one.
    RefPtr<Panel> top(new Panel());
    RefPtr<Panel> first(new Panel());
    RefPtr<Panel> second(new Panel());
    top->addVisualChild(first.get());
    top->addVisualChild(second.get());
    // Attached to the later of the two children, so that the walk from top has already passed top
    // and first when it meets this context.
    second->attachContext(other.get());
    EXPECT_THROW(top->attachContext(context.get()), ArgumentException);
    EXPECT_EQ(top->getContext(), context.get());
    EXPECT_EQ(first->getContext(), context.get());
    EXPECT_EQ(second->getContext(), other.get());
}

TEST_F(ElementTreeTest, ADestroyedElementLeavesTheTree)
{
    // A destroyed child is no longer among its parent's children.
    RefPtr<Panel> extra(new Panel());
    b->addVisualChild(extra.get());
    // This handle holds the only reference, so the reset destroys the panel while it is still
    // linked below b.
    extra.reset();
    EXPECT_EQ(b->getVisualChildrenCount(), 0);

    // A destroyed parent leaves its children without parents; they can join
    // another tree.
    root->removeVisualChild(a.get());
    a.reset();
    EXPECT_EQ(b->getVisualParent(), nullptr);
    EXPECT_EQ(b->getParent(), nullptr);
    // Would be refused if b still pointed to its destroyed parent, since a child with a parent
    // cannot be added.
    c->addVisualChild(b.get());
    EXPECT_EQ(b->getVisualParent(), c.get());
}
