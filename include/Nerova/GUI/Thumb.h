// The part of a track the user drags.
#pragma once

#include <Nerova/GUI/Control.h>
#include <Nerova/GUI/RoutedEventSlot.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Pairs a dragging flag with four event slots for the stages of a drag. Each slot keeps its own
// handler list, so a handler attached to one is not called when another is raised.
class PropertyInstanceData;
class StaticTypedRoutedEvent;
template <typename T>
class TypedProperty;

class Thumb : public Control {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    // Reports the stored flag only; raising a drag slot does not itself change it.
    bool isDragging() const { return m_isDragging; }
    RoutedEventSlot& getDragStartedSlot() { return m_dragStarted; }
    RoutedEventSlot& getDragDeltaSlot() { return m_dragDelta; }
    RoutedEventSlot& getDragCompletedSlot() { return m_dragCompleted; }
    RoutedEventSlot& getDragCanceledSlot() { return m_dragCanceled; }

    static TypedProperty<bool>* IsDraggingProperty;

    static StaticTypedRoutedEvent* DragStartedEvent;
    static StaticTypedRoutedEvent* DragDeltaEvent;
    static StaticTypedRoutedEvent* DragCompletedEvent;
    static StaticTypedRoutedEvent* DragCanceledEvent;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[1];
    // Slots cannot be copied, so holding them by value makes the thumb non-copyable too.
    RoutedEventSlot m_dragStarted;
    RoutedEventSlot m_dragDelta;
    RoutedEventSlot m_dragCompleted;
    RoutedEventSlot m_dragCanceled;
    bool m_isDragging = false;
};

} // namespace Nerova
