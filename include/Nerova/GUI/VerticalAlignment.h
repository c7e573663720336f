// Where an element sits across the height its parent gives it.
#pragma once

#include <cstdint>

namespace Nerova {

enum class VerticalAlignment : std::int32_t {
    Top = 0,
    Center = 1,
    Stretch = 2,
    Bottom = 3,
};

} // namespace Nerova
