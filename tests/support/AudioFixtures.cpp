// Signals and analysis helpers of the audio fixtures.
#include "AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <numbers>
#include <random>

namespace Nerova::Fixtures {

std::vector<float> Signal::channel(uint16_t index) const
{
    // An index past the last channel gives an empty result. With zero channels every index ends
    // here, so the loop below never runs with a step of 0.
    std::vector<float> out;
    if (index >= channels) {
        return out;
    }
    out.reserve(frames());
    for (size_t i = index; i < samples.size(); i += channels) {
        out.push_back(samples[i]);
    }
    return out;
}

Signal& Signal::append(const Signal& other)
{
    // Only the samples are joined. Channels and rate stay those of this signal, and a differing
    // layout in `other` is not detected.
    samples.insert(samples.end(), other.samples.begin(), other.samples.end());
    return *this;
}

namespace {

// Rounds to the nearest frame, because a product such as 0.29 * 100 falls just below 29 in
// floating point and a plain cast would lose a frame.
size_t frameCount(double seconds, uint32_t rate) { return static_cast<size_t>(std::llround(seconds * rate)); }

} // namespace

Signal sine(double frequency, double seconds, uint32_t rate, uint16_t channels, double amplitude)
{
    return multiSine(std::vector<double>(channels, frequency), seconds, rate, amplitude);
}

Signal multiSine(const std::vector<double>& frequencies, double seconds, uint32_t rate, double amplitude)
{
    Signal s;
    s.channels = static_cast<uint16_t>(frequencies.size());
    s.rate = rate;
    const size_t n = frameCount(seconds, rate);
    s.samples.resize(n * s.channels);
    for (size_t i = 0; i < n; ++i) {
        for (size_t c = 0; c < frequencies.size(); ++c) {
            // The phase is computed from the frame index instead of being accumulated, so rounding
            // errors do not build up over long signals.
            const double phase = 2.0 * std::numbers::pi * frequencies[c] * static_cast<double>(i) / rate;
            s.samples[i * s.channels + c] = static_cast<float>(amplitude * std::sin(phase));
        }
    }
    return s;
}

Signal silence(double seconds, uint32_t rate, uint16_t channels)
{
    Signal s;
    s.channels = channels;
    s.rate = rate;
    s.samples.assign(frameCount(seconds, rate) * channels, 0.0f);
    return s;
}

Signal noise(double seconds, uint32_t rate, uint16_t channels, uint32_t seed, double amplitude)
{
    Signal s;
    s.channels = channels;
    s.rate = rate;
    s.samples.resize(frameCount(seconds, rate) * channels);
    // A fixed generator and a hand-made mapping: std:: distributions may differ
    // between library versions, the engine's output must not.
    std::mt19937 gen(seed);
    for (float& v : s.samples) {
        // The generator spans 0 to 4294967295, so the quotient runs from 0 to 2 and the result
        // from -amplitude to +amplitude.
        v = static_cast<float>(amplitude * (static_cast<double>(gen()) / 2147483647.5 - 1.0));
    }
    return s;
}

Signal musicLike(double seconds, uint32_t rate, uint16_t channels, uint32_t seed)
{
    // Full-scale noise fills the buffer first; the loop then filters it in place, reading each
    // sample before overwriting it.
    Signal s = noise(seconds, rate, channels, seed, 1.0);
    const size_t frames = s.frames();
    const double pi = 3.14159265358979323846;
    // Chord roots of a slow progression (Hz), one every quarter second.
    const double roots[] = {110.0, 146.83, 130.81, 98.0, 164.81, 123.47};
    std::vector<double> smooth(channels, 0.0);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The modulo repeats the progression every 1.5 s: at t = 1.6 the index is 6 % 6 = 0, which
        // is 110 Hz again.
        const double root = roots[static_cast<size_t>(t * 4.0) % std::size(roots)];
        double chord = 0;
        for (int harmonic = 1; harmonic <= 6; ++harmonic) {
            chord += std::sin(2.0 * pi * root * harmonic * t) / harmonic;
            // A second, half as strong series sits a fifth above the root, for example 165 Hz over
            // 110 Hz.
            chord += 0.5 * std::sin(2.0 * pi * root * 1.5 * harmonic * t) / harmonic;
        }
        for (uint16_t c = 0; c < channels; ++c) {
            // The low-pass opens and closes a few times a second.
            const double brightness = 0.5 + 0.45 * std::sin(2.0 * pi * (0.7 + 0.3 * c) * t);
            // Brightness moves between 0.05 and 0.95, so the coefficient stays within about 0.022
            // to 0.832. Below 1, the filter cannot overshoot.
            const double coefficient = 0.02 + 0.9 * brightness * brightness;
            float& v = s.samples[i * channels + c];
            smooth[c] += coefficient * (v - smooth[c]);
            // The chord sum cannot exceed 1.5 * 2.45 = 3.675, so the mix stays under 0.25 + 0.441
            // = 0.691 and never clips.
            v = static_cast<float>(0.25 * smooth[c] + 0.12 * chord);
        }
    }
    return s;
}

Signal fromPcm16(const void* data, size_t bytes, uint16_t channels, uint32_t rate)
{
    return decodeSamples(data, bytes, SampleFormat::Pcm16, channels, rate);
}

double rms(std::span<const float> samples)
{
    // Without this, no samples would mean 0 / 0 and a NaN result.
    if (samples.empty()) {
        return 0;
    }
    double sum = 0;
    for (float v : samples) {
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double peak(std::span<const float> samples)
{
    double p = 0;
    for (float v : samples) {
        p = std::max(p, std::fabs(static_cast<double>(v)));
    }
    return p;
}

namespace {

// In-place, unnormalised forward transform. The length must be a power of two, which the caller
// ensures.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        // Counts j upwards with the carry running from the top bit down, giving the bit-reversed
        // i: for n = 8, j goes 4, 2, 6, 1, 5, 3, 7.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        // Swaps each pair once; without the test the second visit would undo the first.
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    // Each pass merges neighbouring transforms of len / 2 into transforms of len.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

double dominantFrequency(std::span<const float> samples, uint32_t rate)
{
    // Finds the largest power of two that fits, capped at 16384: 1000 samples give 512, taken from
    // index 244.
    size_t n = 1;
    while (n * 2 <= samples.size() && n < 16384) {
        n *= 2;
    }
    if (n < 64 || peak(samples) == 0) {
        return 0;
    }
    const size_t start = (samples.size() - n) / 2;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        // The Hann window fades both ends to zero, so a tone with a broken cycle at the edges
        // leaks less into other bins.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (n - 1));
        a[i] = samples[start + i] * hann;
    }
    fft(a);
    // Bin 0 is left out so a constant offset cannot win, and bins from n / 2 up only mirror the
    // lower ones for real input.
    size_t best = 1;
    for (size_t k = 1; k < n / 2; ++k) {
        if (std::abs(a[k]) > std::abs(a[best])) {
            best = k;
        }
    }
    // Parabolic refinement on the log magnitudes around the peak bin.
    double shift = 0;
    // Both neighbours must exist inside the searched range.
    if (best > 1 && best + 1 < n / 2) {
        // The small addend keeps the logarithm finite for an empty bin.
        const double l = std::log(std::abs(a[best - 1]) + 1e-12);
        const double c = std::log(std::abs(a[best]) + 1e-12);
        const double r = std::log(std::abs(a[best + 1]) + 1e-12);
        const double denom = l - 2 * c + r;
        if (denom != 0) {
            // The vertex moves towards the larger neighbour: l = 1, c = 3, r = 2 gives 0.5 * -1 /
            // -3, about +0.17 bins.
            shift = 0.5 * (l - r) / denom;
        }
    }
    return (static_cast<double>(best) + shift) * rate / static_cast<double>(n);
}

double tonePower(std::span<const float> samples, uint32_t rate, double frequency)
{
    if (samples.empty()) {
        return 0;
    }
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : samples) {
        // The recursion needs only the last two states, so one frequency is measured without a
        // full transform.
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double n = static_cast<double>(samples.size());
    // A sine of amplitude A sums to about A * n / 2, so dividing by n * n gives A * A / 4 at any
    // length: 0.0625 for 0.5.
    return power / (n * n);
}

std::vector<size_t> onsets(std::span<const float> samples, uint32_t rate, double level)
{
    std::vector<size_t> found;
    // At 44100 Hz this is 220 samples. The minimum of 1 keeps the loop advancing at rates below
    // 200.
    const size_t window = std::max<size_t>(1, rate / 200);
    // Starting as quiet makes a sound at the very first sample count as an onset.
    bool quiet = true;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        const double r = rms(samples.subspan(start, window));
        // The two thresholds stop a level hovering around the limit from being reported
        // repeatedly: at 0.02, a new onset needs a window below 0.01 first.
        if (quiet && r > level) {
            // Report the first sample of the window that is clearly not silent.
            size_t at = start;
            while (at < start + window && std::fabs(samples[at]) < level / 2) {
                ++at;
            }
            found.push_back(at);
            quiet = false;
        } else if (!quiet && r < level / 2) {
            quiet = true;
        }
    }
    return found;
}

Comparison compare(std::span<const float> a, std::span<const float> b, double tolerance)
{
    Comparison c;
    // Unequal lengths do not end the comparison; the common part is still measured.
    c.sameLength = a.size() == b.size();
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const double d = std::fabs(static_cast<double>(a[i]) - b[i]);
        c.maxDifference = std::max(c.maxDifference, d);
        // A difference equal to the tolerance passes. Only the first index is kept, while the
        // maximum goes on over the rest.
        if (d > tolerance && !c.firstOutside) {
            c.firstOutside = i;
        }
    }
    return c;
}

Bytes truncated(const Bytes& data, size_t keep)
{
    return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(keep, data.size())));
}

Bytes withoutTail(const Bytes& data, size_t drop)
{
    // Limiting `drop` first keeps the unsigned subtraction from wrapping: dropping 12 of 10 bytes
    // leaves none.
    return truncated(data, data.size() - std::min(drop, data.size()));
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        // Empty parts add nothing, and an empty list gives an empty result.
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace Nerova::Fixtures
