/*
 * Keeps the visual tree in step with the track's two buttons and its thumb. Each change handler
 * passes its member's current value and the event to one shared routine, which unlinks the old
 * part and links the new one. The destructor releases the parts that are set.
 */
#include <Nerova/GUI/Track.h>

#include <Nerova/EventArgs.h>
#include <Nerova/GUI/ButtonBase.h>
#include <Nerova/GUI/Thumb.h>

namespace Nerova {

Track::Track() = default;

Track::~Track()
{
    for (UIElement* part : {static_cast<UIElement*>(m_decreaseButton), static_cast<UIElement*>(m_thumb),
             static_cast<UIElement*>(m_increaseButton)}) {
        if (part) {
            part->release();
        }
    }
}

void Track::replacePart(UIElement* part, PropertyChangedEventArgs* e)
{
    // The old part comes from the change itself: the member already holds
    // the new one.
    auto* old = dynamic_cast<UIElement*>(e->getOldValue().getObject());
    if (old) {
        // Unlinking comes first because addVisualChild refuses an element that still has a visual
        // parent.
        removeVisualChild(old);
    }
    if (part) {
        addVisualChild(part);
    }
}

void Track::onDecreaseButtonChanged(PropertyChangedEventArgs* e) { replacePart(m_decreaseButton, e); }

void Track::onThumbChanged(PropertyChangedEventArgs* e) { replacePart(m_thumb, e); }

void Track::onIncreaseButtonChanged(PropertyChangedEventArgs* e) { replacePart(m_increaseButton, e); }

} // namespace Nerova
