#include <NerovaSys/Audio/Resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nerova::Sys {

namespace {

constexpr uint32_t Taps = ResamplerTable::Taps;
// Frames kept before the output position: the taps that look back.
constexpr uint32_t History = ResamplerTable::HalfTaps - 1;
constexpr uint32_t BlendBits = Resampler::FractionBits - ResamplerTable::PhaseBits;
constexpr uint32_t BlendMask = (1u << BlendBits) - 1;
constexpr float BlendScale = 1.0f / float(1u << BlendBits);

// The taps for one fractional position, blended between two table rows.
inline void tapsAt(const ResamplerTable& table, uint32_t fraction, float* taps)
{
    const uint32_t phase = fraction >> BlendBits;
    const float blend = float(fraction & BlendMask) * BlendScale;
    const float* row = table.row(phase);
    const float* delta = table.deltaRow(phase);
    for (uint32_t k = 0; k < Taps; ++k) taps[k] = row[k] + blend * delta[k];
}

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

    // At the stream's own rate on a whole frame the samples are copied: first
    // the look-ahead still held, then straight from the source, keeping the
    // last frames as the history of the next call.
    if (step == UnitStep && fraction_ == 0 && frames >= History) {
        const uint32_t held = std::min(frames, buffered_ - History);
        std::memcpy(out, &input_[size_t(History) * ch], sizeof(float) * held * ch);
        if (held == frames) {
            std::memmove(input_.data(), &input_[size_t(frames) * ch], sizeof(float) * (buffered_ - frames) * ch);
            buffered_ -= frames;
        } else {
            source.read(out + size_t(held) * ch, frames - held);
            std::memcpy(input_.data(), out + size_t(frames - History) * ch, sizeof(float) * History * ch);
            buffered_ = History;
        }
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
    const ResamplerTable& table = ResamplerTable::instance();
    const uint32_t ch = channels_;
    const float* in = input_.data();
    uint64_t position = fraction_;
    alignas(16) float taps[Taps];

#if defined(__SSE2__)
    if (ch == 1 || ch == 2) {
        for (uint32_t i = 0; i < frames; ++i, position += step) {
            const uint32_t fraction = uint32_t(position);
            const uint32_t phase = fraction >> BlendBits;
            const __m128 blend = _mm_set1_ps(float(fraction & BlendMask) * BlendScale);
            const float* row = table.row(phase);
            const float* delta = table.deltaRow(phase);
            const __m128 t0 = _mm_add_ps(_mm_load_ps(row), _mm_mul_ps(blend, _mm_load_ps(delta)));
            const __m128 t1 = _mm_add_ps(_mm_load_ps(row + 4), _mm_mul_ps(blend, _mm_load_ps(delta + 4)));
            const float* x = in + size_t(position >> FractionBits) * ch;
            __m128 acc;
            if (ch == 1) {
                acc = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(x), t0), _mm_mul_ps(_mm_loadu_ps(x + 4), t1));
                acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
                acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 1));
                _mm_store_ss(out + i, acc);
            } else {
                // Interleaved pairs: each tap weighs a left and a right sample.
                acc = _mm_mul_ps(_mm_loadu_ps(x), _mm_unpacklo_ps(t0, t0));
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + 4), _mm_unpackhi_ps(t0, t0)));
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + 8), _mm_unpacklo_ps(t1, t1)));
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + 12), _mm_unpackhi_ps(t1, t1)));
                acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
                _mm_storel_pi(reinterpret_cast<__m64*>(out + size_t(i) * 2), acc);
            }
        }
        return;
    }
#endif
    for (uint32_t i = 0; i < frames; ++i, position += step) {
        tapsAt(table, uint32_t(position), taps);
        const float* x = in + size_t(position >> FractionBits) * ch;
        for (uint32_t c = 0; c < ch; ++c) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < Taps; ++k) sum += x[size_t(k) * ch + c] * taps[k];
            out[size_t(i) * ch + c] = sum;
        }
    }
}

} // namespace Nerova::Sys
