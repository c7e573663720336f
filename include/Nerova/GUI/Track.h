// The part of a scroll bar that holds the thumb and the two paging buttons, each a visual child of the track.
#pragma once

#include <Nerova/GUI/Control.h>
#include <Nerova/GUI/Orientation.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class ButtonBase;
class PropertyChangedEventArgs;
class PropertyInstanceData;
class Thumb;
template <typename T>
class TypedProperty;

class Track : public Control {
public:
    Track();
    ~Track() override;

    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    /// Each part change takes the previous part out of the visual tree and
    /// puts the new one in (setting the part it already holds takes it out
    /// and puts it back).
    void onDecreaseButtonChanged(PropertyChangedEventArgs* e);
    void onThumbChanged(PropertyChangedEventArgs* e);
    void onIncreaseButtonChanged(PropertyChangedEventArgs* e);

    float getValue() const { return m_value; }
    float getMinimum() const { return m_minimum; }
    float getMaximum() const { return m_maximum; }
    Orientation getOrientation() const { return m_orientation; }
    ButtonBase* getDecreaseButton() const { return m_decreaseButton; }
    Thumb* getThumb() const { return m_thumb; }
    ButtonBase* getIncreaseButton() const { return m_increaseButton; }

    static TypedProperty<float>* ValueProperty;
    static TypedProperty<float>* MinimumProperty;
    static TypedProperty<float>* MaximumProperty;
    static TypedProperty<Orientation>* OrientationProperty;
    static TypedProperty<ButtonBase*>* DecreaseButtonProperty;
    static TypedProperty<Thumb*>* ThumbProperty;
    static TypedProperty<ButtonBase*>* IncreaseButtonProperty;

private:
    friend class GUIRegistrations;

    void replacePart(UIElement* part, PropertyChangedEventArgs* e);

    std::uint32_t m_localFlags = 0;
    std::shared_ptr<PropertyInstanceData> m_instanceData[7];
    float m_value = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    Orientation m_orientation = Orientation::Horizontal;
    ButtonBase* m_decreaseButton = nullptr;
    Thumb* m_thumb = nullptr;
    ButtonBase* m_increaseButton = nullptr;
};

} // namespace Nerova
