#pragma once
// Measurements on rendered stereo float frames.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Nerova::Test {

inline double rms(const std::vector<float>& stereo, size_t firstFrame, size_t frames) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = firstFrame * 2; i < (firstFrame + frames) * 2 && i < stereo.size(); ++i, ++n)
        sum += double(stereo[i]) * stereo[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

inline double dbfs(double level) { return level > 0 ? 20.0 * std::log10(level) : -999.0; }

inline float peak(const std::vector<float>& stereo) {
    float p = 0;
    for (float v : stereo) p = std::max(p, std::fabs(v));
    return p;
}

// The first frame at or after `fromFrame` whose level exceeds `threshold`, or
// SIZE_MAX.
inline size_t firstSound(const std::vector<float>& stereo, size_t fromFrame, float threshold) {
    for (size_t f = fromFrame; f * 2 + 1 < stereo.size(); ++f)
        if (std::fabs(stereo[f * 2]) > threshold || std::fabs(stereo[f * 2 + 1]) > threshold) return f;
    return SIZE_MAX;
}

inline bool allZero(const std::vector<float>& stereo, size_t firstFrame, size_t frames) {
    for (size_t i = firstFrame * 2; i < (firstFrame + frames) * 2 && i < stereo.size(); ++i)
        if (stereo[i] != 0.0f) return false;
    return true;
}

} // namespace Nerova::Test
