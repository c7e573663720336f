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
// Reading the source faster than one frame per output frame moves its top
// band above the output's Nyquist frequency: beyond a tenth faster the kernel
// is stretched so that its cut-off follows. Up to there the plain kernel
// keeps everything below 0.9 of the output's Nyquist frequency clean (its
// images lie beyond 1.1 of the source's, in the stopband); only the top
// tenth of the source's band, above the output's Nyquist, folds back, and
// the plain kernel costs a fraction of the stretched one.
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
    // What stays after a call: the history and at most the taps' reach
    // beyond the position, plus the frame at it.
    held_.assign(size_t(history_ + std::max(reach, Ahead) + 2) * channels_, 0.0f);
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
    std::fill(held_.begin(), held_.begin() + size_t(history_) * channels_, 0.0f);
    buffered_ = history_;
    fraction_ = 0;
}

void Resampler::passThrough(uint32_t frames)
{
    const uint32_t ahead = std::min(frames, framesAhead());
    if (ahead == 0) return;
    std::memmove(held_.data(), &held_[size_t(ahead) * channels_], sizeof(float) * (buffered_ - ahead) * channels_);
    buffered_ -= ahead;
}

void Resampler::remember(const float* interleaved, uint32_t frames)
{
    // Only the newest frames matter: the history slides by what was played.
    const uint32_t kept = std::min(frames, history_);
    const uint32_t ch = channels_;
    std::memmove(held_.data(), &held_[size_t(kept) * ch], sizeof(float) * (history_ - kept) * ch);
    std::memcpy(&held_[size_t(history_ - kept) * ch], interleaved + size_t(frames - kept) * ch,
                sizeof(float) * kept * ch);
    buffered_ = history_;
}

uint32_t Resampler::process(ResamplerSource& source, float* out, uint32_t frames, uint64_t step, float* workspace)
{
    const uint32_t ch = channels_;
    if (frames == 0) return 0;
    std::memcpy(workspace, held_.data(), sizeof(float) * buffered_ * ch);
    auto fill = [&](uint32_t needed) {
        if (needed > buffered_) {
            source.read(&workspace[size_t(buffered_) * ch], needed - buffered_);
            buffered_ = needed;
        }
    };
    auto keep = [&](uint32_t advance) {
        buffered_ -= advance;
        std::memcpy(held_.data(), &workspace[size_t(advance) * ch], sizeof(float) * buffered_ * ch);
    };

    // At the stream's own rate on a whole frame the samples are copied
    // unchanged; no look-ahead is needed.
    if (passesThrough(step)) {
        fill(frames + history_);
        std::memcpy(out, &workspace[size_t(history_) * ch], sizeof(float) * frames * ch);
        keep(frames);
        return frames;
    }

    const uint64_t last = uint64_t(fraction_) + uint64_t(frames - 1) * step;
    const uint64_t end = uint64_t(fraction_) + uint64_t(frames) * step;
    const uint32_t advance = uint32_t(end >> FractionBits);
    const bool stretched = step > StretchAbove;
    const uint32_t reach = stretched ? reachFor(step) : Ahead;
    // Input for the last output's taps, and enough that the next call still
    // finds its history after the shift.
    fill(std::max(uint32_t(last >> FractionBits) + history_ + reach + 1, advance + history_));

    const float* centre = &workspace[size_t(history_) * ch];
    if (stretched) {
        static const ResamplerKernels::WideKernel mono = ResamplerKernels::wideKernelFor(1);
        static const ResamplerKernels::WideKernel stereo = ResamplerKernels::wideKernelFor(2);
        const ResamplerKernels::WideKernel wide =
            ch == 1 ? mono : ch == 2 ? stereo : &ResamplerKernels::interpolateWide;
        wide(ResamplerTable::instance(), ResamplerKernels::WideRun{centre, ch, out, frames, fraction_, step, reach});
    }
    else
        interpolate(centre - size_t(Behind) * ch, out, frames, step);

    keep(advance);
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
