#include <NerovaSys/Audio/Resampler.h>

#include "ResamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace Nerova::Sys {

namespace {

constexpr uint32_t Taps = ResamplerTable::Taps;
// Frames kept before the output position: the taps that look back.
constexpr uint32_t History = ResamplerTable::HalfTaps - 1;
} // namespace

Resampler::Resampler(uint32_t channels, uint32_t maxFrames, double maxStep)
    : channels_(channels)
{
    const double frames = std::ceil(double(maxFrames) * std::max(maxStep, 1.0));
    capacity_ = uint32_t(frames) + Taps + History + 2;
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
    std::fill(input_.begin(), input_.begin() + size_t(History) * channels_, 0.0f);
    buffered_ = History;
    fraction_ = 0;
}

uint32_t Resampler::process(ResamplerSource& source, float* out, uint32_t frames, uint64_t step)
{
    const uint32_t ch = channels_;
    if (frames == 0) return 0;

    // At the stream's own rate on a whole frame the samples are copied
    // unchanged; no look-ahead is needed.
    if (step == UnitStep && fraction_ == 0) {
        const uint32_t needed = frames + History;
        if (needed > buffered_) {
            source.read(&input_[size_t(buffered_) * ch], needed - buffered_);
            buffered_ = needed;
        }
        std::memcpy(out, &input_[size_t(History) * ch], sizeof(float) * frames * ch);
        std::memmove(input_.data(), &input_[size_t(frames) * ch], sizeof(float) * (buffered_ - frames) * ch);
        buffered_ -= frames;
        return frames;
    }

    const uint64_t last = uint64_t(fraction_) + uint64_t(frames - 1) * step;
    const uint64_t end = uint64_t(fraction_) + uint64_t(frames) * step;
    const uint32_t advance = uint32_t(end >> FractionBits);
    // Input for the last output's taps, and enough that the next call still
    // finds its history after the shift.
    const uint32_t needed = std::max(uint32_t(last >> FractionBits) + Taps, advance + History);
    if (needed > buffered_) {
        source.read(&input_[size_t(buffered_) * ch], needed - buffered_);
        buffered_ = needed;
    }

    interpolate(out, frames, step);

    std::memmove(input_.data(), &input_[size_t(advance) * ch], sizeof(float) * (buffered_ - advance) * ch);
    buffered_ -= advance;
    fraction_ = uint32_t(end);
    return advance;
}

void Resampler::interpolate(float* out, uint32_t frames, uint64_t step) const
{
    static const ResamplerKernels::Kernel mono = ResamplerKernels::kernelFor(1);
    static const ResamplerKernels::Kernel stereo = ResamplerKernels::kernelFor(2);
    const ResamplerKernels::Kernel kernel =
        channels_ == 1 ? mono : channels_ == 2 ? stereo : &ResamplerKernels::interpolateScalar;
    kernel(ResamplerTable::instance(), ResamplerKernels::Run{input_.data(), channels_, out, frames, fraction_, step});
}

} // namespace Nerova::Sys
