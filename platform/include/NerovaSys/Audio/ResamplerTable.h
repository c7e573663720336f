#pragma once

#include <cstdint>

namespace Nerova::Sys {

// The interpolation kernel of the resampler: a Kaiser-windowed sinc of Taps
// points with its cut-off just below the source's Nyquist frequency: within
// 0.25 dB of flat up to 0.9 of the Nyquist frequency (19.8 kHz at 44.1 kHz),
// and what it lets through from 1.1 of it up (where the images of that band
// lie) at least 75 dB down. Sampled at Phases fractional positions between
// two source frames.
// Row p holds the taps for the fraction p / Phases; the resampler blends row p
// and row p + 1 linearly, so the table has one spare row and a delta table.
//
// Tap k weighs the source frame at offset k - (HalfTaps - 1) from the frame
// at or before the output position.
class ResamplerTable {
public:
    static constexpr uint32_t Taps = 40;
    static constexpr uint32_t HalfTaps = Taps / 2;
    static constexpr uint32_t PhaseBits = 7;
    static constexpr uint32_t Phases = 1u << PhaseBits;

    // The shared table, built once on first use.
    static const ResamplerTable& instance();

    const float* row(uint32_t phase) const { return m_coefficients[phase]; }
    const float* deltaRow(uint32_t phase) const { return m_deltas[phase]; }
    // The same rows with every tap twice, for interleaved stereo frames.
    const float* pairRow(uint32_t phase) const { return m_pairCoefficients[phase]; }
    const float* pairDeltaRow(uint32_t phase) const { return m_pairDeltas[phase]; }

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
    static constexpr uint32_t PrototypeResolution = 256;
    static constexpr uint32_t PrototypePoints = Taps * PrototypeResolution + 1;
    const float* prototypePoints() const { return m_prototype; }

private:
    ResamplerTable();

    alignas(32) float m_coefficients[Phases + 1][Taps];
    alignas(32) float m_deltas[Phases][Taps];
    alignas(32) float m_pairCoefficients[Phases][2 * Taps];
    alignas(32) float m_pairDeltas[Phases][2 * Taps];
    float m_prototype[PrototypePoints];
};

} // namespace Nerova::Sys
