// The integer size of bitmaps, textures, measured text and layout results.
#pragma once

#include <cstdint>

namespace Nerova {

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace Nerova
