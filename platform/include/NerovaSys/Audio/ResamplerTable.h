#pragma once

#include <cstdint>

namespace Nerova::Sys {

// The taps of an interpolation kernel of TapCount points, sampled at
// 2^PhaseBitCount fractional positions between two source frames.
// Row p holds the taps for the fraction p / Phases; the resampler blends row p
// and row p + 1 linearly, so the table has one spare row and a delta table.
//
// Tap k weighs the source frame at offset k - (HalfTaps - 1) from the frame
// at or before the output position.
template <uint32_t TapCount, uint32_t PhaseBitCount>
class ResamplerPhases {
public:
    static constexpr uint32_t Taps = TapCount;
    static constexpr uint32_t HalfTaps = Taps / 2;
    static constexpr uint32_t PhaseBits = PhaseBitCount;
    static constexpr uint32_t Phases = 1u << PhaseBits;
    static_assert(Taps % 8 == 0, "the vector kernels take eight taps at a time");

    const float* row(uint32_t phase) const { return m_coefficients[phase]; }
    const float* deltaRow(uint32_t phase) const { return m_deltas[phase]; }
    // The same rows for interleaved stereo frames: within each group of
    // eight, taps 0 1 4 5 2 3 6 7, so that unpacking a group with itself
    // gives each tap twice for frames 0-3 (low half) and 4-7 (high half).
    const float* pairRow(uint32_t phase) const { return m_pairCoefficients[phase]; }
    const float* pairDeltaRow(uint32_t phase) const { return m_pairDeltas[phase]; }

protected:
    ResamplerPhases() = default;
    // Fills the rows from `shape(offset)`, the kernel's value at an offset in
    // frames from its centre.
    template <typename Shape>
    void fill(Shape shape);

private:
    alignas(32) float m_coefficients[Phases + 1][Taps];
    alignas(32) float m_deltas[Phases][Taps];
    alignas(32) float m_pairCoefficients[Phases][Taps];
    alignas(32) float m_pairDeltas[Phases][Taps];
};

// The resampler's kernel: 32 taps designed for the band it keeps clean,
// within 0.3 dB of flat up to 0.9 of the source's Nyquist frequency (19.8 kHz
// at 44.1 kHz), and what it lets through from 1.1 of it up (where the images
// of that band lie) at least 80 dB down; 64 phases.
class ResamplerTable final : public ResamplerPhases<32, 6> {
public:
    // The shared table, built once on first use.
    static const ResamplerTable& instance();

    // The same kernel as a continuous function of the offset in frames (zero
    // from HalfTaps on), with unit area: stretched by a step s and divided by
    // s it lowers the cut-off below the output's Nyquist frequency when the
    // source is read faster than one frame per output frame.
    float prototype(float offset) const
    {
        const float u = (offset + float(HalfTaps)) * float(PrototypeResolution);
        if (!(u > 0.0f) || u >= float(Taps * PrototypeResolution)) return 0.0f;
        const uint32_t i = uint32_t(u);
        const float f = u - float(i);
        return m_prototype[i] + f * (m_prototype[i + 1] - m_prototype[i]);
    }

    // The prototype as the table it is read from: point i lies at the offset
    // i / PrototypeResolution - HalfTaps, PrototypePoints points in all.
    static constexpr uint32_t PrototypeResolution = Phases;
    static constexpr uint32_t PrototypePoints = Taps * PrototypeResolution + 1;
    const float* prototypePoints() const { return m_prototype; }

private:
    ResamplerTable();

    float m_prototype[PrototypePoints];
};

// The 16-tap kernel the resampler had before it was made clean to the top of
// the band: flat to about 15 kHz at 44.1 kHz, but images of what lies above
// only about 29 dB down. Kept so that a benchmark can show what the full
// kernel costs beside it (see AudioTestHooks::setShortResampler).
class ShortResamplerTable final : public ResamplerPhases<16, 9> {
public:
    static const ShortResamplerTable& instance();

private:
    ShortResamplerTable();
};

} // namespace Nerova::Sys
