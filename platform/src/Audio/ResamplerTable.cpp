#include <NerovaSys/Audio/ResamplerTable.h>

#include "ResamplerPrototype.h"

#include <cmath>
#include <cstdlib>

namespace Nerova::Sys {

namespace {

// The short kernel is a Kaiser-windowed sinc: its window shape, and its
// cut-off as a fraction of the source's Nyquist frequency (a stopband near
// -85 dB, reached only well below Nyquist).
constexpr double ShortKaiserBeta = 8.5;
constexpr double ShortCutoff = 0.92;

double besselI0(double x)
{
    // The power series converges quickly for the arguments a window needs.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

double kernel(double x, double halfWidth, double beta, double cutoff)
{
    const double u = x / halfWidth;
    if (u <= -1.0 || u >= 1.0) return 0.0;
    const double window = besselI0(beta * std::sqrt(1.0 - u * u)) / besselI0(beta);
    const double c = cutoff * x;
    const double sinc = c == 0.0 ? 1.0 : std::sin(M_PI * c) / (M_PI * c);
    return sinc * window;
}

// The designed prototype at a whole number of its points from the centre.
double designed(int32_t point)
{
    const uint32_t i = uint32_t(std::abs(point));
    return i < ResamplerPrototype::PointCount ? ResamplerPrototype::Points[i] : 0.0;
}

} // namespace

template <uint32_t TapCount, uint32_t PhaseBitCount>
template <typename Shape>
void ResamplerPhases<TapCount, PhaseBitCount>::fill(Shape shape)
{
    constexpr int centre = int(HalfTaps) - 1;
    for (uint32_t p = 0; p <= Phases; ++p) {
        const double t = double(p) / Phases;
        double taps[Taps];
        double sum = 0.0;
        for (uint32_t k = 0; k < Taps; ++k) {
            taps[k] = shape(double(int(k) - centre) - t);
            sum += taps[k];
        }
        // Unity gain at every phase, so a constant stays constant.
        for (uint32_t k = 0; k < Taps; ++k) m_coefficients[p][k] = float(taps[k] / sum);
    }
    static constexpr uint32_t pairOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (uint32_t p = 0; p < Phases; ++p) {
        for (uint32_t k = 0; k < Taps; ++k) m_deltas[p][k] = m_coefficients[p + 1][k] - m_coefficients[p][k];
        for (uint32_t k = 0; k < Taps; ++k) {
            const uint32_t from = k / 8 * 8 + pairOrder[k % 8];
            m_pairCoefficients[p][k] = m_coefficients[p][from];
            m_pairDeltas[p][k] = m_deltas[p][from];
        }
    }
}

template class ResamplerPhases<ResamplerTable::Taps, ResamplerTable::PhaseBits>;
template class ResamplerPhases<ShortResamplerTable::Taps, ShortResamplerTable::PhaseBits>;

const ResamplerTable& ResamplerTable::instance()
{
    static const ResamplerTable table;
    return table;
}

ResamplerTable::ResamplerTable()
{
    static_assert(Taps == ResamplerPrototype::Taps && Phases == ResamplerPrototype::Resolution,
        "the table samples the prototype at its own points");
    // Every phase falls on a point of the prototype.
    fill([](double offset) { return designed(int32_t(std::lround(offset * Phases))); });
    double area = 0.0;
    for (uint32_t i = 0; i < PrototypePoints; ++i)
        area += designed(int32_t(i) - int32_t(PrototypePoints / 2));
    area /= PrototypeResolution;
    for (uint32_t i = 0; i < PrototypePoints; ++i)
        m_prototype[i] = float(designed(int32_t(i) - int32_t(PrototypePoints / 2)) / area);
}

const ShortResamplerTable& ShortResamplerTable::instance()
{
    static const ShortResamplerTable table;
    return table;
}

ShortResamplerTable::ShortResamplerTable()
{
    fill([](double offset) { return kernel(offset, HalfTaps, ShortKaiserBeta, ShortCutoff); });
}

} // namespace Nerova::Sys
