// A group of mutually exclusive visual states of a control (Normal,
// MouseOver, Pressed, Disabled).
#pragma once

#include <Nerova/CoreObject.h>

namespace Nerova {

class VisualStateGroup : public CoreObject { };

} // namespace Nerova
