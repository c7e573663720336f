/*
 * Invalidates a control's appearance when a property registered with that callback changes, and
 * ends the references its counted properties still hold.
 */
#include <Nerova/GUI/Control.h>

#include <Nerova/GUI/ControlTemplate.h>
#include <Nerova/GUI/VisualStateGroup.h>

namespace Nerova {

Control::Control() = default;

Control::~Control()
{
    if (m_template) {
        m_template->release();
    }
    if (m_visualStateGroups) {
        m_visualStateGroups->release();
    }
}

void Control::onAppearanceChanged(PropertyChangedEventArgs*) { invalidateAppearance(); }

} // namespace Nerova
