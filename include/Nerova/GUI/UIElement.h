// The base of every element of a GUI tree: layout values, the routed events
// of mouse and keyboard input, and the visual tree (parent, children and
// the GUI context the tree belongs to).
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/CoreObject.h>
#include <Nerova/Geometry.h>
#include <Nerova/GUI/HorizontalAlignment.h>
#include <Nerova/GUI/RoutedEventSlot.h>
#include <Nerova/GUI/VerticalAlignment.h>
#include <Nerova/PropertyRegistration.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class GUIContext;
class IElementManager;
class PropertyInstanceData;
class StaticTypedRoutedEvent;
template <typename T>
class TypedProperty;

class UIElement : public CoreObject {
public:
    UIElement();
    /// Leaves its visual parent and unlinks its visual children, so no tree
    /// keeps a pointer to a destroyed element.
    ~UIElement() override;

    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override;

    virtual int getVisualChildrenCount() const;
    virtual UIElement* getVisualChild(int index) const;

    /// Makes the element a visual child of this one and its logical child,
    /// passing this element's context down to its subtree. Refused, with
    /// nothing changed: null (ArgumentException); an element that has a
    /// visual parent, this element or one of its ancestors
    /// (InvalidOperationException); a subtree holding a context while this
    /// element has one (ArgumentException "GUIContext attached.").
    void addVisualChild(UIElement* element);
    /// Takes a visual child out and clears the context of its subtree.
    /// ArgumentException for null, InvalidOperationException for an element
    /// that is not a visual child of this one.
    void removeVisualChild(UIElement* element);
    /// Gives this element and its subtree the context (null clears it);
    /// ArgumentException "GUIContext attached." when an element already has
    /// one and the new one is not null.
    void attachContext(GUIContext* context);
    void detachContext();
    /// Sets the flag; a true value also reaches every visual ancestor.
    void setChildrenChanged(bool value);

    GUIContext* getContext() const { return m_context; }
    UIElement* getVisualParent() const { return m_visualParent; }
    bool isChildrenChanged() const { return m_childrenChanged; }
    bool isParentChanged() const { return m_parentChanged; }
    std::uint32_t getInvalidationFlags() const { return m_invalidationFlags; }
    IElementManager* getManager() const { return m_manager; }
    void setManager(IElementManager* manager) { m_manager = manager; }

    const SizeF& getSize() const { return m_size; }
    const ThicknessF& getMargin() const { return m_margin; }
    HorizontalAlignment getHorizontalAlignment() const { return m_horizontalAlignment; }
    VerticalAlignment getVerticalAlignment() const { return m_verticalAlignment; }
    float getOpacity() const { return m_opacity; }
    bool isEnabled() const { return m_isEnabled; }
    bool isHitTest() const { return m_isHitTest; }

    RoutedEventSlot& getMouseEnterSlot() { return m_mouseEnter; }
    RoutedEventSlot& getMouseLeaveSlot() { return m_mouseLeave; }
    RoutedEventSlot& getMouseMoveSlot() { return m_mouseMove; }
    RoutedEventSlot& getMouseDownSlot() { return m_mouseDown; }
    RoutedEventSlot& getMouseUpSlot() { return m_mouseUp; }
    RoutedEventSlot& getKeyDownSlot() { return m_keyDown; }
    RoutedEventSlot& getKeyUpSlot() { return m_keyUp; }
    RoutedEventSlot& getTextInputSlot() { return m_textInput; }
    RoutedEventSlot& getCanExecuteRoutedCommandSlot() { return m_canExecuteRoutedCommand; }
    RoutedEventSlot& getExecuteRoutedCommandSlot() { return m_executeRoutedCommand; }

    static TypedProperty<SizeF>* SizeProperty;
    static TypedProperty<ThicknessF>* MarginProperty;
    static TypedProperty<HorizontalAlignment>* HorizontalAlignmentProperty;
    static TypedProperty<VerticalAlignment>* VerticalAlignmentProperty;
    static TypedProperty<float>* OpacityProperty;
    static TypedProperty<bool>* IsEnabledProperty;
    static TypedProperty<bool>* IsHitTestProperty;

    static StaticTypedRoutedEvent* MouseEnterEvent;
    static StaticTypedRoutedEvent* MouseLeaveEvent;
    static StaticTypedRoutedEvent* MouseMoveEvent;
    static StaticTypedRoutedEvent* MouseDownEvent;
    static StaticTypedRoutedEvent* MouseUpEvent;
    static StaticTypedRoutedEvent* KeyDownEvent;
    static StaticTypedRoutedEvent* KeyUpEvent;
    static StaticTypedRoutedEvent* TextInputEvent;
    static StaticTypedRoutedEvent* CanExecuteRoutedCommandEvent;
    static StaticTypedRoutedEvent* ExecuteRoutedCommandEvent;

protected:
    /// Marks the element's appearance as needing a refresh.
    void invalidateAppearance() { m_invalidationFlags |= 1u; }

private:
    friend class GUIRegistrations;

    bool isSelfOrAncestor(const UIElement* element) const;
    bool subtreeHasContext() const;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[7];
    RoutedEventSlot m_mouseEnter;
    RoutedEventSlot m_mouseLeave;
    RoutedEventSlot m_mouseMove;
    RoutedEventSlot m_mouseDown;
    RoutedEventSlot m_mouseUp;
    RoutedEventSlot m_keyDown;
    RoutedEventSlot m_keyUp;
    RoutedEventSlot m_textInput;
    RoutedEventSlot m_canExecuteRoutedCommand;
    RoutedEventSlot m_executeRoutedCommand;
    GUIContext* m_context = nullptr;
    UIElement* m_visualParent = nullptr;
    SizeF m_size;
    ThicknessF m_margin;
    float m_opacity = 1.0f;
    std::uint32_t m_invalidationFlags = 0;
    bool m_isEnabled = true;
    IElementManager* m_manager = nullptr;
    HorizontalAlignment m_horizontalAlignment = HorizontalAlignment::Stretch;
    VerticalAlignment m_verticalAlignment = VerticalAlignment::Stretch;
    bool m_isHitTest = true;
    bool m_childrenChanged = false;
    bool m_parentChanged = false;
    Array<UIElement*> m_visualChildren;
};

/// The handler invoker of a routed event: raises the target's slot of that
/// event. The arguments must not be null, and the target must be a C
/// (InvalidOperationException otherwise).
template <typename C, RoutedEventSlot C::*Slot>
bool invokeRoutedEventSlot(CoreObject* target, RoutedEventArgs* args)
{
    Verify(args != nullptr, __FILE__, __LINE__);
    return (Registration::targetAs<C>(target)->*Slot).raise(args);
}

} // namespace Nerova
