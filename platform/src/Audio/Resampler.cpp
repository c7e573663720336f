#include <NerovaSys/Audio/Resampler.h>

#include "ResamplerKernels.h"

#include <NerovaSys/Audio/AudioTestHooks.h>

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

Resampler::Resampler(uint32_t channels, uint32_t maxFrames, double maxStep) :
    m_channels(channels), m_short(AudioTestHooks::shortResampler())
{
    const double step = std::max(maxStep, 1.0);
    const uint32_t reach = uint32_t(std::ceil(HalfTaps * step)) + 1;
    m_history = std::max(Behind, reach);
    m_capacity = uint32_t(std::ceil(double(maxFrames) * step)) + m_history + reach + 2;
    // What stays after a call: the history and at most the taps' reach
    // beyond the position, plus the frame at it.
    m_held.assign(size_t(m_history + std::max(reach, Ahead) + 2) * m_channels, 0.0f);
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
    std::fill(m_held.begin(), m_held.begin() + size_t(m_history) * m_channels, 0.0f);
    m_buffered = m_history;
    m_fraction = 0;
}

void Resampler::passThrough(uint32_t frames)
{
    const uint32_t ahead = std::min(frames, framesAhead());
    if (ahead == 0) return;
    std::memmove(m_held.data(), &m_held[size_t(ahead) * m_channels],
        sizeof(float) * (m_buffered - ahead) * m_channels);
    m_buffered -= ahead;
}

void Resampler::remember(const float* interleaved, uint32_t frames)
{
    // Only the newest frames matter: the history slides by what was played.
    const uint32_t kept = std::min(frames, m_history);
    const uint32_t ch = m_channels;
    std::memmove(m_held.data(), &m_held[size_t(kept) * ch], sizeof(float) * (m_history - kept) * ch);
    std::memcpy(&m_held[size_t(m_history - kept) * ch], interleaved + size_t(frames - kept) * ch,
        sizeof(float) * kept * ch);
    m_buffered = m_history;
}

uint32_t Resampler::process(
    ResamplerSource& source, float* out, uint32_t frames, uint64_t step, float* workspace)
{
    const uint32_t ch = m_channels;
    if (frames == 0) return 0;
    std::memcpy(workspace, m_held.data(), sizeof(float) * m_buffered * ch);
    auto fill = [&](uint32_t needed) {
        if (needed > m_buffered) {
            source.read(&workspace[size_t(m_buffered) * ch], needed - m_buffered);
            m_buffered = needed;
        }
    };
    auto keep = [&](uint32_t advance) {
        m_buffered -= advance;
        std::memcpy(m_held.data(), &workspace[size_t(advance) * ch], sizeof(float) * m_buffered * ch);
    };

    fill(inputFor(frames, step));
    // At the stream's own rate on a whole frame the samples are copied
    // unchanged; no look-ahead is needed.
    if (passesThrough(step)) {
        std::memcpy(out, &workspace[size_t(m_history) * ch], sizeof(float) * frames * ch);
        keep(frames);
        return frames;
    }

    const uint64_t end = uint64_t(m_fraction) + uint64_t(frames) * step;
    const uint32_t advance = uint32_t(end >> FractionBits);
    const bool stretched = step > StretchAbove;
    const uint32_t reach = stretched ? reachFor(step) : Ahead;

    const float* centre = &workspace[size_t(m_history) * ch];
    if (stretched) {
        ResamplerKernels::wideKernelFor(ch)(ResamplerTable::instance(),
            ResamplerKernels::WideRun{centre, ch, out, frames, m_fraction, step, reach});
    } else
        interpolate(centre - size_t(Behind) * ch, out, frames, step);

    keep(advance);
    m_fraction = uint32_t(end);
    return advance;
}

uint32_t Resampler::inputFor(uint32_t frames, uint64_t step) const
{
    if (frames == 0) return 0;
    // At the stream's own rate on a whole frame there is no look-ahead.
    if (passesThrough(step)) return frames + m_history;
    const uint64_t last = uint64_t(m_fraction) + uint64_t(frames - 1) * step;
    const uint64_t end = uint64_t(m_fraction) + uint64_t(frames) * step;
    const uint32_t reach = step > StretchAbove ? reachFor(step) : Ahead;
    return std::max(
        uint32_t(last >> FractionBits) + m_history + reach + 1, uint32_t(end >> FractionBits) + m_history);
}

void Resampler::interpolate(const float* firstTap, float* out, uint32_t frames, uint64_t step) const
{
    if (m_short) {
        // The short kernel reaches fewer frames back: its first tap lies
        // further on in the same history.
        constexpr uint32_t skipped = ResamplerTable::HalfTaps - ShortResamplerTable::HalfTaps;
        ResamplerKernels::shortKernelFor(m_channels)(ShortResamplerTable::instance(),
            ResamplerKernels::Run{
                firstTap + size_t(skipped) * m_channels, m_channels, out, frames, m_fraction, step});
        return;
    }
    ResamplerKernels::kernelFor(m_channels)(ResamplerTable::instance(),
        ResamplerKernels::Run{firstTap, m_channels, out, frames, m_fraction, step});
}

} // namespace Nerova::Sys
