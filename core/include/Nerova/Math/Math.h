// Scalar helpers shared by the vector, matrix and quaternion types.
#pragma once

namespace Nerova {

/// Scalar functions of the math library. All results are single precision.
class Math final {
public:
    Math() = delete;

    /// π as the float the rotation code uses (3.1415927).
    static constexpr float PI = 3.1415927f;

    /// (b − a) × t + a. t is not clamped, so values outside 0–1 extrapolate.
    static float lerp(float a, float b, float t);

    /// The cubic Hermite curve from p2 (t = 0) to p3 (t = 1) whose tangents
    /// are (p3 − p1) / 2 at p2 and (p4 − p2) / 2 at p3.
    static float catmullRom(float p1, float p2, float p3, float p4, float t);

    /// Whether x is not a number.
    static bool isNaN(float x);
};

} // namespace Nerova
