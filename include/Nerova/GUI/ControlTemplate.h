// The element tree that gives a control its look.
#pragma once

#include <Nerova/CoreObject.h>

namespace Nerova {

class ControlTemplate : public CoreObject { };

} // namespace Nerova
