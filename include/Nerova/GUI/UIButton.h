// A push button.
#pragma once

#include <Nerova/GUI/ContentControl.h>
#include <Nerova/GUI/RoutedEventSlot.h>

#include <cstdint>

namespace Nerova {

// Extends ContentControl with a click slot, whose handlers are offered the event in turn until one
// returns true.
class StaticTypedRoutedEvent;

class UIButton : public ContentControl {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    // Bind the result to a reference, as slots cannot be copied.
    RoutedEventSlot& getClickSlot() { return m_click; }

    static StaticTypedRoutedEvent* ClickEvent;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    RoutedEventSlot m_click;
};

} // namespace Nerova
