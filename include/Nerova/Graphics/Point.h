// A position in whole pixels; y grows downwards.
#pragma once

#include <cstdint>

namespace Nerova {

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

} // namespace Nerova
