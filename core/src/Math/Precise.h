// Internal to the math sources: transcendental functions and square roots
// evaluated in double precision and rounded once to float, so results do not
// depend on how the float forms of the C library happen to be implemented.
#pragma once

#include <cmath>

namespace Nerova::Precise {

inline float sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
inline float sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
inline float cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
inline float tan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
inline float asin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
inline float acos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }

inline float atan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

} // namespace Nerova::Precise
