// Two-component float vector.
#pragma once

#include <type_traits>

namespace Nerova {

/// A plain pair of floats (x, y), laid out like the C interface's NRVector2.
struct Vector2 {
    float x;
    float y;

    constexpr Vector2() : x(0.0f), y(0.0f) { }
    constexpr Vector2(float x, float y) : x(x), y(y) { }

    bool operator==(const Vector2&) const = default;

    /// sqrt(x² + y²).
    float getLength() const;

    /// x² + y².
    float getSquareLength() const;

    /// Scales the vector to unit length. A vector whose length is exactly 0
    /// is left unchanged (unlike Vector3, no NaN appears).
    void normalize();

    /// A normalised copy of v, by the same rule as the in-place form.
    static Vector2 normalize(const Vector2& v);
};

static_assert(sizeof(Vector2) == 2 * sizeof(float));
// Hosts pass the C records of the same layout; they are copied as bytes.
static_assert(std::is_standard_layout_v<Vector2> && std::is_trivially_copyable_v<Vector2>);

} // namespace Nerova
