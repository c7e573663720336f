#include <NerovaSys/Audio/ResamplerTable.h>

#include <cmath>

namespace Nerova::Sys {

namespace {

// Kaiser window shape and cut-off (a fraction of the source's Nyquist
// frequency), chosen together for this length: the narrowest transition from
// a flat band to 0.9 of Nyquist to a stopband below -75 dB from 1.1 of it.
constexpr double KaiserBeta = 7.5;
constexpr double Cutoff = 0.98;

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

double kernel(double x, double halfWidth)
{
    const double u = x / halfWidth;
    if (u <= -1.0 || u >= 1.0) return 0.0;
    const double window = besselI0(KaiserBeta * std::sqrt(1.0 - u * u)) / besselI0(KaiserBeta);
    const double c = Cutoff * x;
    const double sinc = c == 0.0 ? 1.0 : std::sin(M_PI * c) / (M_PI * c);
    return sinc * window;
}

} // namespace

const ResamplerTable& ResamplerTable::instance()
{
    static const ResamplerTable table;
    return table;
}

ResamplerTable::ResamplerTable()
{
    constexpr int centre = int(HalfTaps) - 1;
    for (uint32_t p = 0; p <= Phases; ++p) {
        const double t = double(p) / Phases;
        double taps[Taps];
        double sum = 0.0;
        for (uint32_t k = 0; k < Taps; ++k) {
            taps[k] = kernel(double(int(k) - centre) - t, HalfTaps);
            sum += taps[k];
        }
        // Unity gain at every phase, so a constant stays constant.
        for (uint32_t k = 0; k < Taps; ++k) m_coefficients[p][k] = float(taps[k] / sum);
    }
    for (uint32_t p = 0; p < Phases; ++p)
        for (uint32_t k = 0; k < Taps; ++k) {
            m_deltas[p][k] = m_coefficients[p + 1][k] - m_coefficients[p][k];
            m_pairCoefficients[p][2 * k] = m_pairCoefficients[p][2 * k + 1] = m_coefficients[p][k];
            m_pairDeltas[p][2 * k] = m_pairDeltas[p][2 * k + 1] = m_deltas[p][k];
        }

    constexpr uint32_t points = Taps * PrototypeResolution + 1;
    double area = 0.0;
    for (uint32_t i = 0; i < points; ++i)
        area += kernel(double(i) / PrototypeResolution - HalfTaps, HalfTaps);
    area /= PrototypeResolution;
    for (uint32_t i = 0; i < points; ++i)
        m_prototype[i] = float(kernel(double(i) / PrototypeResolution - HalfTaps, HalfTaps) / area);
}

} // namespace Nerova::Sys
