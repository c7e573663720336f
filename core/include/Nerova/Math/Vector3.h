// Three-component float vector.
#pragma once

#include <type_traits>

namespace Nerova {

struct Matrix;
struct Vector4;

/// A plain triple of floats (x, y, z), laid out like the C interface's
/// NRVector3. Points and directions are row vectors: they transform as v × M.
struct Vector3 {
    float x;
    float y;
    float z;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) { }
    constexpr Vector3(float x, float y, float z) : x(x), y(y), z(z) { }

    bool operator==(const Vector3&) const = default;

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }

    /// sqrt(x² + y² + z²).
    float getLength() const;

    /// x² + y² + z².
    float getSquareLength() const;

    /// Multiplies the components by 1 / length. There is no zero test: a zero
    /// vector becomes (NaN, NaN, NaN), which callers can detect with
    /// Math::isNaN. Hosts rely on this result, so it is kept.
    void normalize();

    /// A normalised copy of v, by the same rule (a zero vector gives NaNs).
    static Vector3 normalize(const Vector3& v);

    static float dot(const Vector3& a, const Vector3& b);
    static Vector3 cross(const Vector3& a, const Vector3& b);

    /// Math::lerp per component.
    static Vector3 lerp(const Vector3& a, const Vector3& b, float t);

    /// Math::catmullRom per component: the curve from p2 (t = 0) to p3 (t = 1).
    static Vector3 catmullRom(
        const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4, float t);

    /// v mirrored about the plane with normal n: v − 2 (v·n / n·n) n. The
    /// normal need not be of unit length; a zero normal gives NaNs.
    static Vector3 reflect(const Vector3& v, const Vector3& n);

    /// v with its component along n removed: v − (v·n / n·n) n, the motion
    /// that slides along a surface of normal n. A zero normal gives NaNs.
    static Vector3 slide(const Vector3& v, const Vector3& n);

    /// The homogeneous product (x, y, z, 1) × m.
    static Vector4 transform(const Vector3& v, const Matrix& m);

    /// (x, y, z, 1) × m divided by its w. The w is not tested: when the
    /// matrix's fourth column makes it 0, the components are infinite or NaN.
    static Vector3 transformCoord(const Vector3& v, const Matrix& m);
};

static_assert(sizeof(Vector3) == 3 * sizeof(float));
// Hosts pass the C records of the same layout; they are copied as bytes.
static_assert(std::is_standard_layout_v<Vector3> && std::is_trivially_copyable_v<Vector3>);

} // namespace Nerova
