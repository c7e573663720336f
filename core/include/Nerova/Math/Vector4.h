// Four-component float vector.
#pragma once

#include <type_traits>

namespace Nerova {

/// A plain record of four floats (x, y, z, w), laid out like the C
/// interface's NRVector4. It is the homogeneous result of Vector3::transform.
struct Vector4 {
    float x;
    float y;
    float z;
    float w;

    constexpr Vector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) { }
    constexpr Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) { }

    bool operator==(const Vector4&) const = default;
};

static_assert(sizeof(Vector4) == 4 * sizeof(float));
// Hosts pass the C records of the same layout; they are copied as bytes.
static_assert(std::is_standard_layout_v<Vector4> && std::is_trivially_copyable_v<Vector4>);

} // namespace Nerova
