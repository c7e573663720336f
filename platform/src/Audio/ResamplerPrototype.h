#pragma once

#include <cstdint>

namespace Nerova::Sys {

// The full resampler kernel as designed (tools/design-resampler-kernel.py): a
// symmetric low-pass of Taps source frames, sampled at Resolution points per
// frame. Points[i] is its value at the offsets +-i / Resolution from the
// centre; the last point, at the kernel's end, is zero.
struct ResamplerPrototype {
    static constexpr uint32_t Taps = 32;
    static constexpr uint32_t Resolution = 64;
    static constexpr uint32_t PointCount = Taps / 2 * Resolution + 1;
    static const float Points[PointCount];
};

} // namespace Nerova::Sys
