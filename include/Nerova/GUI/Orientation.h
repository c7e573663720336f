// The direction a panel stacks its children or a track runs in.
#pragma once

#include <cstdint>

namespace Nerova {

enum class Orientation : std::int32_t {
    Horizontal = 0,
    Vertical = 1,
};

} // namespace Nerova
