#include <Nerova/Math/Quaternion.h>

#include <Nerova/Math/Matrix.h>
#include <Nerova/Math/Vector3.h>

#include "Precise.h"

namespace Nerova {

Quaternion Quaternion::conjugate(const Quaternion& q)
{
    // Negation flips the sign bit, so a 0 comes back as −0 (and a NaN keeps
    // its payload): hosts compare the bits.
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}

Quaternion Quaternion::multiply(const Quaternion& q1, const Quaternion& q2)
{
    return Quaternion(q2.w * q1.x + q2.x * q1.w + q2.y * q1.z - q2.z * q1.y,
        q2.w * q1.y + q2.y * q1.w + q2.z * q1.x - q2.x * q1.z,
        q2.w * q1.z + q2.z * q1.w + q2.x * q1.y - q2.y * q1.x,
        q2.w * q1.w - (q2.x * q1.x + q2.y * q1.y + q2.z * q1.z));
}

Quaternion Quaternion::normalize(const Quaternion& q)
{
    // No zero test: a zero quaternion turns into NaNs, as Vector3 does.
    const float inverse = 1.0f / Precise::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quaternion(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}

Quaternion Quaternion::rotationAxis(const Vector3& axis, float angle)
{
    // An axis of exactly unit squared length is used bit for bit as given.
    const Vector3 n = axis.getSquareLength() == 1.0f ? axis : Vector3::normalize(axis);
    const float half = angle * 0.5f;
    const float s = Precise::sin(half);
    return Quaternion(n.x * s, n.y * s, n.z * s, Precise::cos(half));
}

Quaternion Quaternion::rotationMatrix(const Matrix& m)
{
    // Take the square root of the largest of the four candidate terms so
    // that the divisor is never small; ties go to m11, then to m33.
    const float trace = m.m11 + m.m22 + m.m33;
    if (trace > 0.0f) {
        const float s = Precise::sqrt(trace + 1.0f);
        const float f = 0.5f / s;
        return Quaternion((m.m23 - m.m32) * f, (m.m31 - m.m13) * f, (m.m12 - m.m21) * f, s * 0.5f);
    }
    if (m.m11 >= m.m22 && m.m11 >= m.m33) {
        const float s = Precise::sqrt(m.m11 + 1.0f - m.m22 - m.m33);
        const float f = 0.5f / s;
        return Quaternion(s * 0.5f, (m.m21 + m.m12) * f, (m.m31 + m.m13) * f, (m.m23 - m.m32) * f);
    }
    if (m.m22 > m.m33) {
        const float s = Precise::sqrt(m.m22 + 1.0f - m.m11 - m.m33);
        const float f = 0.5f / s;
        return Quaternion((m.m21 + m.m12) * f, s * 0.5f, (m.m32 + m.m23) * f, (m.m31 - m.m13) * f);
    }
    const float s = Precise::sqrt(m.m33 + 1.0f - m.m11 - m.m22);
    const float f = 0.5f / s;
    return Quaternion((m.m31 + m.m13) * f, (m.m32 + m.m23) * f, s * 0.5f, (m.m12 - m.m21) * f);
}

Quaternion Quaternion::rotationYawPitchRoll(float yaw, float pitch, float roll)
{
    const float sY = Precise::sin(yaw * 0.5f), cY = Precise::cos(yaw * 0.5f);
    const float sP = Precise::sin(pitch * 0.5f), cP = Precise::cos(pitch * 0.5f);
    const float sR = Precise::sin(roll * 0.5f), cR = Precise::cos(roll * 0.5f);
    return Quaternion(cY * sP * cR + sY * cP * sR, sY * cP * cR - cY * sP * sR, cY * cP * sR - sY * sP * cR,
        cY * cP * cR + sY * sP * sR);
}

Quaternion Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, float t)
{
    float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // q and −q are the same rotation: go the shorter way round.
    const bool opposite = c < 0.0f;
    if (opposite) c = -c;

    float w1;
    float w2;
    if (c > 0.999999f) {
        // sin θ is too small to divide by; the arc is a straight line here.
        w1 = 1.0f - t;
        w2 = t;
    } else {
        const float theta = Precise::acos(c);
        const float sinTheta = Precise::sin(theta);
        w1 = Precise::sin((1.0f - t) * theta) / sinTheta;
        w2 = Precise::sin(t * theta) / sinTheta;
    }
    if (opposite) w2 = -w2;

    return Quaternion(
        q1.x * w1 + q2.x * w2, q1.y * w1 + q2.y * w2, q1.z * w1 + q2.z * w2, q1.w * w1 + q2.w * w2);
}

} // namespace Nerova
