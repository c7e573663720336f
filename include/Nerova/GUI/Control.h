// An element whose look comes from a template, with colours and a font that its children inherit.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/String.h>
#include <Nerova/GUI/RoutedEventSlot.h>
#include <Nerova/GUI/UIElement.h>
#include <Nerova/GenericCoreList.h>
#include <Nerova/Graphics/Brush.h>

#include <cstdint>
#include <memory>

namespace Nerova {

// Adds brushes, a template, visual state groups and font settings to an element, together with a
// double-click event. The values live in plain fields that the getters read directly, while the
// static property objects describe them once for the whole class. GUIRegistrations is a friend so
// that the registration code can reach those private fields. The event follows the same split: one
// static event object for the class and one slot in each control.
class ControlTemplate;
class PropertyChangedEventArgs;
class PropertyInstanceData;
class StaticTypedRoutedEvent;
class VisualStateGroup;
template <typename T>
class TypedProperty;

class Control : public UIElement {
public:
    Control();
    ~Control() override;

    static TypeInfo* getClassTypeInfo();
    // Virtual, so a call through a CoreObject pointer reports the object's own class; a subclass
    // that does not override it is reported as a Control.
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    /// Marks the control's appearance for a refresh.
    void onAppearanceChanged(PropertyChangedEventArgs* e);

    // Returns the control's own RefPtr by reference, which adds no count; copy the RefPtr to keep
    // the brush alive after the control changes or drops it.
    const RefPtr<Brush>& getBackground() const { return m_background; }
    const RefPtr<Brush>& getForeground() const { return m_foreground; }
    ControlTemplate* getTemplate() const { return m_template; }
    GenericCoreList<VisualStateGroup*>* getVisualStateGroups() const { return m_visualStateGroups; }
    const String& getFontFamily() const { return m_fontFamily; }
    int getFontSize() const { return m_fontSize; }
    bool isFontBold() const { return m_isFontBold; }
    bool isFontItalic() const { return m_isFontItalic; }
    bool isFontAntiAlias() const { return m_isFontAntiAlias; }
    RoutedEventSlot& getMouseDoubleClickSlot() { return m_mouseDoubleClick; }

    static TypedProperty<RefPtr<Brush>>* BackgroundProperty;
    static TypedProperty<RefPtr<Brush>>* ForegroundProperty;
    static TypedProperty<ControlTemplate*>* TemplateProperty;
    static TypedProperty<GenericCoreList<VisualStateGroup*>*>* VisualStateGroupsProperty;
    static TypedProperty<String>* FontFamilyProperty;
    static TypedProperty<int>* FontSizeProperty;
    static TypedProperty<bool>* IsFontBoldProperty;
    static TypedProperty<bool>* IsFontItalicProperty;
    static TypedProperty<bool>* IsFontAntiAliasProperty;

    static StaticTypedRoutedEvent* MouseDoubleClickEvent;

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
    // Nine entries, as many as the typed properties declared above; the routed event is not
    // counted, as it has its own slot. A tenth typed property needs this array to grow with it.
    std::shared_ptr<PropertyInstanceData> m_instanceData[9];
    RoutedEventSlot m_mouseDoubleClick;
    RefPtr<Brush> m_background;
    RefPtr<Brush> m_foreground;
    ControlTemplate* m_template = nullptr;
    GenericCoreList<VisualStateGroup*>* m_visualStateGroups = nullptr;
    String m_fontFamily;
    int m_fontSize = 20;
    bool m_isFontBold = false;
    bool m_isFontItalic = false;
    bool m_isFontAntiAlias = true;
};

} // namespace Nerova
