// Where an element sits across the width its parent gives it.
#pragma once

#include <cstdint>

namespace Nerova {

enum class HorizontalAlignment : std::int32_t {
    Left = 0,
    Center = 1,
    Right = 2,
    Stretch = 3,
};

} // namespace Nerova
