/*
 * Vector arithmetic in which a vector is a row multiplied from the left onto a matrix. Lengths go
 * through one double-precision square root, interpolation applies Math's scalar formulas to each
 * component, and transformCoord finishes what transform starts.
 */
#include <Nerova/Math/Vector3.h>

#include <Nerova/Math/Math.h>
#include <Nerova/Math/Matrix.h>
#include <Nerova/Math/Vector4.h>

#include "Precise.h"

namespace Nerova {

float Vector3::getLength() const { return Precise::sqrt(getSquareLength()); }

float Vector3::getSquareLength() const { return x * x + y * y + z * z; }

void Vector3::normalize()
{
    // No zero test on purpose: a zero vector turns into NaNs (0 × ∞).
    const float inverse = 1.0f / getLength();
    x *= inverse;
    y *= inverse;
    z *= inverse;
}

Vector3 Vector3::normalize(const Vector3& v)
{
    Vector3 result = v;
    result.normalize();
    return result;
}

float Vector3::dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 Vector3::cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3 Vector3::lerp(const Vector3& a, const Vector3& b, float t)
{
    return Vector3(Math::lerp(a.x, b.x, t), Math::lerp(a.y, b.y, t), Math::lerp(a.z, b.z, t));
}

Vector3 Vector3::catmullRom(
    const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4, float t)
{
    return Vector3(Math::catmullRom(p1.x, p2.x, p3.x, p4.x, t), Math::catmullRom(p1.y, p2.y, p3.y, p4.y, t),
        Math::catmullRom(p1.z, p2.z, p3.z, p4.z, t));
}

// n need not be unit length, as dividing by dot(n, n) cancels its scale: v = (1, -1, 0) and n =
// (0, 2, 0) give the factor 2 × (-2 / 4) = -1 and the result (1, 1, 0).
Vector3 Vector3::reflect(const Vector3& v, const Vector3& n)
{
    return v - n * (2.0f * (dot(v, n) / dot(n, n)));
}

// Takes away only the part of v along n, half of what reflect subtracts, so the same input gives
// (1, 0, 0).
Vector3 Vector3::slide(const Vector3& v, const Vector3& n) { return v - n * (dot(v, n) / dot(n, n)); }

// v is taken as a point with w = 1, so row 4, the translation, is added in full.
Vector4 Vector3::transform(const Vector3& v, const Matrix& m)
{
    return Vector4(v.x * m.m11 + v.y * m.m21 + v.z * m.m31 + m.m41,
        v.x * m.m12 + v.y * m.m22 + v.z * m.m32 + m.m42, v.x * m.m13 + v.y * m.m23 + v.z * m.m33 + m.m43,
        v.x * m.m14 + v.y * m.m24 + v.z * m.m34 + m.m44);
}

Vector3 Vector3::transformCoord(const Vector3& v, const Matrix& m)
{
    // A projection leaves w different from 1, and dividing by it gives the 3D point.
    const Vector4 h = transform(v, m);
    return Vector3(h.x / h.w, h.y / h.w, h.z / h.w);
}

} // namespace Nerova
