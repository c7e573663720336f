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

namespace Nerova::Test {

// The fundamental of the left channel of frames [firstFrame, firstFrame +
// frames), from the autocorrelation's strongest period (taking the shortest
// of near-equal ones, so that a period of two cycles is not read as half the
// pitch), between 60 Hz and 2 kHz.
inline double fundamentalHz(const std::vector<float>& stereo, size_t firstFrame, size_t frames, double rate) {
    std::vector<double> x(frames);
    for (size_t i = 0; i < frames; ++i) x[i] = stereo[(firstFrame + i) * 2];
    const size_t minLag = size_t(rate / 2000), maxLag = size_t(rate / 60);
    std::vector<double> r(maxLag + 2, 0.0);
    for (size_t lag = minLag; lag <= maxLag + 1; ++lag) {
        double sum = 0;
        for (size_t i = 0; i + lag < frames; ++i) sum += x[i] * x[i + lag];
        r[lag] = sum / double(frames - lag);
    }
    size_t best = minLag;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        if (r[lag] > r[best]) best = lag;
    for (size_t divisor = 4; divisor >= 2; --divisor) {
        const size_t candidate = (best + divisor / 2) / divisor;
        for (size_t lag = std::max(minLag, candidate - 2); lag <= candidate + 2; ++lag)
            if (lag > minLag && lag < maxLag && r[lag] > 0.9 * r[best] && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
                best = lag;
                break;
            }
    }
    // parabolic interpolation around the peak
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    return rate / (double(best) + shift);
}

} // namespace Nerova::Test
