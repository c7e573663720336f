#pragma once
// Measurements on rendered interleaved stereo frames, over the shared signal
// analysis.

#include <support/AudioFixtures.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Nerova::Test {

// Both channels of frames [firstFrame, firstFrame + frames), clipped to the data.
inline std::span<const float> frameRange(const std::vector<float>& stereo, size_t firstFrame, size_t frames)
{
    const size_t begin = std::min(firstFrame * 2, stereo.size());
    return std::span<const float>(stereo).subspan(begin, std::min(frames * 2, stereo.size() - begin));
}

inline double rms(const std::vector<float>& stereo, size_t firstFrame, size_t frames)
{
    return Fixtures::rms(frameRange(stereo, firstFrame, frames));
}

inline float peak(const std::vector<float>& stereo) { return float(Fixtures::peak(stereo)); }

inline double dbfs(double level) { return level > 0 ? 20.0 * std::log10(level) : -999.0; }

// The first frame at or after `fromFrame` whose level exceeds `threshold` on
// either channel, or SIZE_MAX: the sample-exact start of a sound after silence.
inline size_t firstSound(const std::vector<float>& stereo, size_t fromFrame, float threshold)
{
    for (size_t f = fromFrame; f * 2 + 1 < stereo.size(); ++f)
        if (std::fabs(stereo[f * 2]) > threshold || std::fabs(stereo[f * 2 + 1]) > threshold) return f;
    return SIZE_MAX;
}

inline bool allZero(const std::vector<float>& stereo, size_t firstFrame, size_t frames)
{
    for (float v : frameRange(stereo, firstFrame, frames))
        if (v != 0.0f) return false;
    return true;
}

// The strongest frequency of the left channel over the given frames.
inline double dominantHz(const std::vector<float>& stereo, size_t firstFrame, size_t frames, uint32_t rate)
{
    std::vector<float> left;
    for (size_t f = firstFrame; f < firstFrame + frames && f * 2 < stereo.size(); ++f)
        left.push_back(stereo[f * 2]);
    return Fixtures::dominantFrequency(left, rate);
}

} // namespace Nerova::Test
