/*
 * Length and normalisation of a 2D vector; the static normalize runs the member one on a copy, and
 * a vector of length 0 comes back unchanged.
 */
#include <Nerova/Math/Vector2.h>

#include "Precise.h"

namespace Nerova {

float Vector2::getLength() const { return Precise::sqrt(getSquareLength()); }

float Vector2::getSquareLength() const { return x * x + y * y; }

void Vector2::normalize()
{
    const float length = getLength();
    if (length == 0.0f) return;
    const float inverse = 1.0f / length;
    x *= inverse;
    y *= inverse;
}

Vector2 Vector2::normalize(const Vector2& v)
{
    Vector2 result = v;
    result.normalize();
    return result;
}

} // namespace Nerova
