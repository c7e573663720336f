#include <Nerova/Math/Math.h>

#include <cmath>

namespace Nerova {

float Math::lerp(float a, float b, float t) { return (b - a) * t + a; }

float Math::catmullRom(float p1, float p2, float p3, float p4, float t)
{
    // Hermite form with the tangents taken from the neighbouring points.
    const float a = (p3 - p1) * 0.5f;
    const float d = (p4 - p2) * 0.5f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2.0f * p2 - 2.0f * p3 + a + d) * t3 + (3.0f * p3 - 3.0f * p2 - 2.0f * a - d) * t2 + a * t + p2;
}

bool Math::isNaN(float x) { return std::isnan(x); }

} // namespace Nerova
