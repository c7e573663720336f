#include <NerovaSys/Audio/Resampler.h>

#include "ResamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace Nerova::Sys {

namespace {

constexpr uint32_t HalfTaps = ResamplerTable::HalfTaps;
// Taps of the plain kernel before and after the frame at the position.
constexpr uint32_t Behind = HalfTaps - 1;
constexpr uint32_t Ahead = HalfTaps;
// Steps up to this read the source at most a tenth faster than real time:
// what that would fold back lies above 18 kHz of a 44.1 kHz source, inaudible,
// and the plain kernel is four times cheaper than the stretched one.
constexpr uint64_t StretchAbove = Resampler::UnitStep + Resampler::UnitStep / 10;

// Frames the stretched kernel reaches after the position at `step`.
uint32_t reachFor(uint64_t step)
{
    return uint32_t((uint64_t(HalfTaps) * step + Resampler::UnitStep - 1) >> Resampler::FractionBits);
}

} // namespace

Resampler::Resampler(uint32_t channels, uint32_t maxFrames, double maxStep)
    : channels_(channels)
{
    const double step = std::max(maxStep, 1.0);
    const uint32_t reach = uint32_t(std::ceil(HalfTaps * step)) + 1;
    history_ = std::max(Behind, reach);
    capacity_ = uint32_t(std::ceil(double(maxFrames) * step)) + history_ + reach + 2;
    input_.assign(size_t(capacity_) * channels_, 0.0f);
    reset();
}

uint64_t Resampler::stepFor(uint32_t sourceRate, double ratio, uint32_t outputRate)
{
    const double step = double(sourceRate) * ratio / double(outputRate);
    const double fixed = std::llround(step * double(UnitStep));
    return fixed < 1.0 ? 1 : uint64_t(fixed);
}

void Resampler::reset()
{
    std::fill(input_.begin(), input_.begin() + size_t(history_) * channels_, 0.0f);
    buffered_ = history_;
    fraction_ = 0;
}

uint32_t Resampler::process(ResamplerSource& source, float* out, uint32_t frames, uint64_t step)
{
    const uint32_t ch = channels_;
    if (frames == 0) return 0;

    // At the stream's own rate on a whole frame the samples are copied
    // unchanged; no look-ahead is needed.
    if (step == UnitStep && fraction_ == 0) {
        const uint32_t needed = frames + history_;
        if (needed > buffered_) {
            source.read(&input_[size_t(buffered_) * ch], needed - buffered_);
            buffered_ = needed;
        }
        std::memcpy(out, &input_[size_t(history_) * ch], sizeof(float) * frames * ch);
        std::memmove(input_.data(), &input_[size_t(frames) * ch], sizeof(float) * (buffered_ - frames) * ch);
        buffered_ -= frames;
        return frames;
    }

    const uint64_t last = uint64_t(fraction_) + uint64_t(frames - 1) * step;
    const uint64_t end = uint64_t(fraction_) + uint64_t(frames) * step;
    const uint32_t advance = uint32_t(end >> FractionBits);
    const bool stretched = step > StretchAbove;
    const uint32_t reach = stretched ? reachFor(step) : Ahead;
    // Input for the last output's taps, and enough that the next call still
    // finds its history after the shift.
    const uint32_t needed = std::max(uint32_t(last >> FractionBits) + history_ + reach + 1, advance + history_);
    if (needed > buffered_) {
        source.read(&input_[size_t(buffered_) * ch], needed - buffered_);
        buffered_ = needed;
    }

    const float* centre = &input_[size_t(history_) * ch];
    if (stretched)
        ResamplerKernels::interpolateWide(ResamplerTable::instance(),
                                          ResamplerKernels::WideRun{centre, ch, out, frames, fraction_, step, reach});
    else
        interpolate(centre - size_t(Behind) * ch, out, frames, step);

    std::memmove(input_.data(), &input_[size_t(advance) * ch], sizeof(float) * (buffered_ - advance) * ch);
    buffered_ -= advance;
    fraction_ = uint32_t(end);
    return advance;
}

void Resampler::interpolate(const float* firstTap, float* out, uint32_t frames, uint64_t step) const
{
    static const ResamplerKernels::Kernel mono = ResamplerKernels::kernelFor(1);
    static const ResamplerKernels::Kernel stereo = ResamplerKernels::kernelFor(2);
    const ResamplerKernels::Kernel kernel =
        channels_ == 1 ? mono : channels_ == 2 ? stereo : &ResamplerKernels::interpolateScalar;
    kernel(ResamplerTable::instance(), ResamplerKernels::Run{firstTap, channels_, out, frames, fraction_, step});
}

} // namespace Nerova::Sys
