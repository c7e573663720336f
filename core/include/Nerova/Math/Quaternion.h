// Rotation quaternion.
#pragma once

#include <type_traits>

namespace Nerova {

struct Matrix;
struct Vector3;

/// A rotation quaternion (x, y, z, w), laid out like the C interface's
/// NRQuaternion: (x, y, z) = axis × sin(angle / 2), w = cos(angle / 2).
/// The default value is the identity (0, 0, 0, 1).
struct Quaternion {
    float x;
    float y;
    float z;
    float w;

    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) { }
    constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) { }

    bool operator==(const Quaternion&) const = default;

    /// (−x, −y, −z, w) by flipping the sign bits, so a 0 becomes −0.
    static Quaternion conjugate(const Quaternion& q);

    /// The rotation q1 followed by q2, that is the Hamilton product q2·q1;
    /// it matches Matrix::multiply of the two rotation matrices in that order.
    static Quaternion multiply(const Quaternion& q1, const Quaternion& q2);

    /// All four components multiplied by 1 / length. There is no zero test:
    /// a zero quaternion gives NaN components.
    static Quaternion normalize(const Quaternion& q);

    /// The rotation by angle (radians) about axis. The axis is normalised
    /// unless its squared length is exactly 1; a zero axis gives NaNs.
    static Quaternion rotationAxis(const Vector3& axis, float angle);

    /// The rotation of the upper 3×3 part of m, which should be a pure
    /// rotation; the result is not normalised.
    static Quaternion rotationMatrix(const Matrix& m);

    /// Roll about Z, then pitch about X, then yaw about Y (radians).
    static Quaternion rotationYawPitchRoll(float yaw, float pitch, float roll);

    /// Spherical interpolation along the shorter arc: when q1·q2 < 0, q2's
    /// weight is negated, so t = 1 yields −q2. Nearly equal inputs
    /// (q1·q2 > 0.999999) are interpolated linearly. The result is not
    /// normalised.
    static Quaternion slerp(const Quaternion& q1, const Quaternion& q2, float t);
};

static_assert(sizeof(Quaternion) == 4 * sizeof(float));
// Hosts pass the C records of the same layout; they are copied as bytes.
static_assert(std::is_standard_layout_v<Quaternion> && std::is_trivially_copyable_v<Quaternion>);

} // namespace Nerova
