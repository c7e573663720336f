// Small value types carried by variants and used by layout: sizes,
// rectangles and thicknesses in floating-point units.
#pragma once

namespace Nerova {

struct SizeF {
    float width = 0.0f;
    float height = 0.0f;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct ThicknessF {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

} // namespace Nerova
