#pragma once

// Test signals and measuring helpers for rendered audio: levels, frequency,
// spectrum. Header only, shared by the tests and the voice-engine benchmarks.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace AudioProbe {

/// Interleaved 16-bit PCM of a sine, the same on every channel.
inline std::vector<int16_t> sine16(
    double hz, double rate, uint32_t frames, uint32_t channels, double amplitude = 0.5)
{
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
        for (uint32_t c = 0; c < channels; ++c) pcm[size_t(i) * channels + c] = v;
    }
    return pcm;
}

/// Interleaved 16-bit stereo noise peaking at -24 dBFS, the same on every call:
/// voices that are cheap to make and never silent.
inline std::vector<int16_t> noise16(uint32_t frames)
{
    std::vector<int16_t> pcm(size_t(frames) * 2);
    uint32_t seed = 12345;
    for (auto& s : pcm) {
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(int16_t(seed >> 20) - 2048);
    }
    return pcm;
}

// One channel of an interleaved block.
inline std::vector<float> channel(const std::vector<float>& interleaved, uint32_t channels, uint32_t which,
    size_t beginFrame = 0, size_t endFrame = SIZE_MAX)
{
    std::vector<float> out;
    const size_t frames = interleaved.size() / channels;
    endFrame = std::min(endFrame, frames);
    for (size_t i = beginFrame; i < endFrame; ++i) out.push_back(interleaved[i * channels + which]);
    return out;
}

inline double rms(const std::vector<float>& samples)
{
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (float s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

inline double peak(const std::vector<float>& samples)
{
    double p = 0.0;
    for (float s : samples) p = std::max(p, double(std::fabs(s)));
    return p;
}

// Frequency from the rising zero crossings, interpolated between samples:
// exact to a small fraction of a percent for a clean tone.
inline double frequency(const std::vector<float>& samples, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            const double t = double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return double(crossings - 1) * rate / (last - first);
}

// Magnitude spectrum of `samples` (its length a power of two) through a
// four-term Blackman-Harris window, whose sidelobes lie below -92 dB.
inline std::vector<double> spectrum(const std::vector<float>& samples)
{
    const size_t n = samples.size();
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = 2.0 * M_PI * double(i) / double(n);
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        a[i] = samples[i] * w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> magnitude(n / 2);
    for (size_t i = 0; i < n / 2; ++i) magnitude[i] = std::abs(a[i]);
    return magnitude;
}

// The strongest component away from the tone at `toneHz` (outside its main
// lobe and away from DC), in dB relative to the tone.
inline double strongestSpurDb(const std::vector<float>& samples, double rate, double toneHz)
{
    const std::vector<double> m = spectrum(samples);
    const double binHz = rate / double(samples.size());
    const size_t toneBin = size_t(std::lround(toneHz / binHz));
    double tone = 0.0, spur = 1e-30;
    for (size_t i = 0; i < m.size(); ++i) {
        const size_t gap = i > toneBin ? i - toneBin : toneBin - i;
        if (gap <= 6)
            tone = std::max(tone, m[i]);
        else if (i > 6)
            spur = std::max(spur, m[i]);
    }
    return 20.0 * std::log10(spur / tone);
}

} // namespace AudioProbe
