// The base of the clickable parts a track holds (its paging buttons).
#pragma once

#include <Nerova/GUI/UIElement.h>

namespace Nerova {

class ButtonBase : public UIElement { };

} // namespace Nerova
