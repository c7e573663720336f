/*
 * Maintains the visual tree, in which a parent's child list and the child's parent link change
 * together. Adding a child runs its checks first, then hands the parent's context down the new
 * subtree and marks the ancestors as changed. Removing a child cuts both links and clears the
 * context throughout its subtree.
 */
#include <Nerova/GUI/UIElement.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/GUI/GUIContext.h>

namespace Nerova {

UIElement::UIElement() = default;

UIElement::~UIElement()
{
    if (m_visualParent) {
        // Without this the parent's list would keep a pointer to a destroyed element.
        m_visualParent->m_visualChildren.remove(this);
    }
    // The children outlive this element in no tree: their parent links
    // would point at freed memory.
    for (int i = 0; i < m_visualChildren.getCount(); ++i) {
        UIElement* child = m_visualChildren[i];
        child->m_visualParent = nullptr;
        // getParent() can name a different element than the visual parent; such a link is left
        // alone.
        if (child->getParent() == this) {
            child->setParent(nullptr);
        }
    }
}

TypeInfo* UIElement::getTypeInfo() const { return getClassTypeInfo(); }

int UIElement::getVisualChildrenCount() const { return m_visualChildren.getCount(); }

UIElement* UIElement::getVisualChild(int index) const { return m_visualChildren[index]; }

bool UIElement::isSelfOrAncestor(const UIElement* element) const
{
    // The walk starts at the element itself, so addVisualChild also refuses to add an element to
    // itself.
    for (const UIElement* e = this; e; e = e->m_visualParent) {
        if (e == element) {
            return true;
        }
    }
    return false;
}

// Searches depth first and stops at the first context found. addVisualChild asks this beforehand
// because attachContext would throw only on reaching the nested context, after the elements above
// it had already changed.
bool UIElement::subtreeHasContext() const
{
    if (m_context) {
        return true;
    }
    for (int i = 0; i < getVisualChildrenCount(); ++i) {
        if (getVisualChild(i)->subtreeHasContext()) {
            return true;
        }
    }
    return false;
}

void UIElement::addVisualChild(UIElement* element)
{
    VerifyArgument(element != nullptr, __FILE__, __LINE__);
    // A child has one visual parent at a time and must be removed from it before it can be added
    // elsewhere.
    VerifyOperation(element->m_visualParent == nullptr, __FILE__, __LINE__);
    // An element added below itself would make the tree a cycle.
    VerifyOperation(!isSelfOrAncestor(element), __FILE__, __LINE__);
    // Everything that can fail is checked before the first change, so a
    // refused child is left exactly as it was.
    if (m_context && element->subtreeHasContext()) {
        NR_THROW(ArgumentException, "GUIContext attached.");
    }

    m_visualChildren.add(element);
    element->attachContext(m_context);
    element->setParent(this);
    element->m_visualParent = this;
    element->m_parentChanged = true;
    m_childrenChanged = true;
    if (m_visualParent) {
        m_visualParent->setChildrenChanged(true);
    }
}

void UIElement::removeVisualChild(UIElement* element)
{
    VerifyArgument(element != nullptr, __FILE__, __LINE__);
    VerifyOperation(element->m_visualParent == this, __FILE__, __LINE__);
    m_visualChildren.remove(element);
    element->setParent(nullptr);
    element->m_visualParent = nullptr;
    element->detachContext();
}

void UIElement::attachContext(GUIContext* context)
{
    // Refused even if both are the same context; a null argument passes and clears the subtree.
    if (m_context && context) {
        NR_THROW(ArgumentException, "GUIContext attached.");
    }
    m_context = context;
    for (int i = 0; i < getVisualChildrenCount(); ++i) {
        getVisualChild(i)->attachContext(context);
    }
}

void UIElement::detachContext()
{
    m_context = nullptr;
    for (int i = 0; i < getVisualChildrenCount(); ++i) {
        getVisualChild(i)->detachContext();
    }
}

void UIElement::setChildrenChanged(bool value)
{
    m_childrenChanged = value;
    // Only true climbs, up to the root. Clearing the flag stays local, so each element's flag has
    // to be cleared on its own.
    if (value && m_visualParent) {
        m_visualParent->setChildrenChanged(true);
    }
}

} // namespace Nerova
