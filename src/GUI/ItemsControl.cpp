/*
 * Destroying the control releases its items panel template, then its group style; each is
 * null-checked separately, so either may be unset.
 */
#include <Nerova/GUI/ItemsControl.h>

#include <Nerova/GUI/ControlTemplate.h>
#include <Nerova/GUI/Style.h>

namespace Nerova {

ItemsControl::ItemsControl() = default;

ItemsControl::~ItemsControl()
{
    if (m_itemsPanelTemplate) {
        m_itemsPanelTemplate->release();
    }
    if (m_groupStyle) {
        m_groupStyle->release();
    }
}

} // namespace Nerova
