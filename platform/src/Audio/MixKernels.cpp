/*
 * Converts a voice's PCM to float, scales it and sums it into the interleaved bus, and limits the
 * finished bus for output. mixPcm takes steady 16-bit mono or stereo straight to a stereo bus and
 * passes everything else in blocks through convertToFloat and mixGains. mixGains works out the
 * ramp frame by frame and leaves stretches of constant gain to mixScaled. The mixing functions add
 * to what the bus already holds, and no state is kept between calls: the caller's offset places
 * each call within the ramp.
 */
#include "MixKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nerova::Sys::MixKernels {

namespace {

template <typename Read>
void convertEach(const uint8_t* source, float* out, size_t samples, size_t width, Read read)
{
    for (size_t i = 0; i < samples; ++i) out[i] = read(source + i * width);
}

#if defined(__SSE2__)
// All ones in the lanes that hold finite values: x - x is 0 only for them.
inline __m128 finiteMask(__m128 x) { return _mm_cmpeq_ps(_mm_sub_ps(x, x), _mm_setzero_ps()); }
#endif

// Expects a square matrix with one row per bus channel. True when no source channel reaches a bus
// channel of another index; for stereo, gains[1] and gains[2] must be zero.
bool isDiagonal(const float* gains, uint32_t channels)
{
    for (uint32_t d = 0; d < channels; ++d)
        for (uint32_t s = 0; s < channels; ++s)
            if (d != s && gains[d * channels + s] != 0.0f) return false;
    return true;
}

} // namespace

void convertToFloat(
    SampleKind kind, uint32_t bitsPerSample, const uint8_t* source, float* out, size_t samples)
{
    size_t i = 0;
    // Float samples are read as 32-bit whatever bitsPerSample says.
    if (kind == SampleKind::Float) {
#if defined(__SSE2__)
        for (; i + 4 <= samples; i += 4) {
            const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(source) + i);
            _mm_storeu_ps(out + i, _mm_and_ps(x, finiteMask(x)));
        }
#endif
        // Copies what the vector loop left, or everything without SSE2, and then cleans it in
        // place.
        std::memcpy(out + i, source + i * sizeof(float), (samples - i) * sizeof(float));
        for (; i < samples; ++i)
            if (!std::isfinite(out[i])) out[i] = 0.0f;
        return;
    }
#if defined(__SSE2__)
    if (bitsPerSample == 16) {
        const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
        for (; i + 8 <= samples; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
            // Each 16-bit sample into the top of a 32-bit lane, then shifted
            // down with its sign.
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
            // For example, -2 is 0xFFFE, doubled to 0xFFFEFFFE, and the arithmetic shift by 16
            // gives -2 again.
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
            _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
        }
        // Moves past the converted samples so that the switch below handles only the last seven or
        // fewer. The source counts bytes, hence twice i.
        source += 2 * i;
        out += i;
        samples -= i;
    }
#endif
    switch (bitsPerSample) {
    case 8:
        // Eight-bit samples are unsigned around 128: 0 becomes -1, 128 becomes 0 and 255 becomes
        // 0.9921875.
        convertEach(source, out, samples, 1,
            [](const uint8_t* p) { return (float(p[0]) - 128.0f) * (1.0f / 128.0f); });
        break;
    case 16:
        convertEach(source, out, samples, 2, [](const uint8_t* p) {
            int16_t v;
            std::memcpy(&v, p, 2);
            return float(v) * (1.0f / 32768.0f);
        });
        break;
    case 24:
        convertEach(source, out, samples, 3, [](const uint8_t* p) {
            // The three bytes, lowest first, fill the top of the word, so the shift back down
            // carries the sign: FF FF FF becomes -1, not 16777215.
            const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            return float(v) * (1.0f / 8388608.0f);
        });
        break;
    default:
        // Every width other than 8, 16 and 24 is read as four-byte integers.
        convertEach(source, out, samples, 4, [](const uint8_t* p) {
            int32_t v;
            std::memcpy(&v, p, 4);
            return float(double(v) * (1.0 / 2147483648.0));
        });
        break;
    }
}

void mixScaled(const float* in, uint32_t sourceChannels, float* bus, uint32_t busChannels, uint32_t frames,
    const float* gains)
{
    if (sourceChannels == 2 && busChannels == 2 && isDiagonal(gains, 2)) {
        const float left = gains[0], right = gains[3];
        uint32_t i = 0;
#if defined(__SSE2__)
        const __m128 g = _mm_setr_ps(left, right, left, right);
        // Here i counts samples, not frames: each step adds two stereo frames.
        for (; i + 4 <= frames * 2; i += 4)
            _mm_storeu_ps(bus + i, _mm_add_ps(_mm_loadu_ps(bus + i), _mm_mul_ps(_mm_loadu_ps(in + i), g)));
#endif
        for (; i < frames * 2; i += 2) {
            bus[i] += in[i] * left;
            bus[i + 1] += in[i + 1] * right;
        }
        return;
    }
    if (sourceChannels == 1 && busChannels == 2) {
        const float left = gains[0], right = gains[1];
        uint32_t i = 0;
#if defined(__SSE2__)
        const __m128 g = _mm_setr_ps(left, right, left, right);
        for (; i + 4 <= frames; i += 4) {
            const __m128 x = _mm_loadu_ps(in + i);
            float* b = bus + 2 * i;
            // Samples a b c d unpack to a a b b and c c d d, so each meets the left and then the
            // right gain.
            _mm_storeu_ps(b, _mm_add_ps(_mm_loadu_ps(b), _mm_mul_ps(_mm_unpacklo_ps(x, x), g)));
            _mm_storeu_ps(b + 4, _mm_add_ps(_mm_loadu_ps(b + 4), _mm_mul_ps(_mm_unpackhi_ps(x, x), g)));
        }
#endif
        for (; i < frames; ++i) {
            bus[2 * i] += in[i] * left;
            bus[2 * i + 1] += in[i] * right;
        }
        return;
    }
    // The same shortcut for other channel counts: with six channels, channel 2 takes its gain from
    // gains[14].
    if (sourceChannels == busChannels && isDiagonal(gains, busChannels)) {
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < busChannels; ++c)
                bus[i * busChannels + c] += in[i * sourceChannels + c] * gains[c * busChannels + c];
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const float* frame = in + size_t(i) * sourceChannels;
        float* target = bus + size_t(i) * busChannels;
        for (uint32_t d = 0; d < busChannels; ++d) {
            // One row holds the gains of all sources into bus channel d. Gains of 0.5 and 0.5 turn
            // a stereo frame of 0.4 and 0.2 into 0.3 on a mono bus.
            const float* row = gains + size_t(d) * sourceChannels;
            float sum = 0.0f;
            for (uint32_t s = 0; s < sourceChannels; ++s) sum += frame[s] * row[s];
            target[d] += sum;
        }
    }
}

namespace {

bool isConstant(const Gains& gains, uint32_t count, uint32_t offset)
{
    // Covers a ramp already finished and one of zero length, so past this test mixGains can
    // subtract offset and divide by rampFrames.
    if (offset >= gains.rampFrames || gains.from == gains.to) return true;
    for (uint32_t g = 0; g < count; ++g)
        if (gains.from[g] != gains.to[g]) return false;
    return true;
}

} // namespace

void mixGains(const float* in, uint32_t sourceChannels, float* bus, uint32_t busChannels, uint32_t frames,
    const Gains& gains, uint32_t offset)
{
    if (isConstant(gains, sourceChannels * busChannels, offset)) {
        mixScaled(in, sourceChannels, bus, busChannels, frames, gains.to);
        return;
    }
    const uint32_t ramped = std::min(frames, gains.rampFrames - offset);
    for (uint32_t i = 0; i < ramped; ++i) {
        // The added one makes the last ramped frame land exactly on the target: four frames use
        // 0.25, 0.5, 0.75 and 1.
        const float t = float(offset + i + 1) / float(gains.rampFrames);
        const float* frame = in + size_t(i) * sourceChannels;
        float* target = bus + size_t(i) * busChannels;
        for (uint32_t d = 0; d < busChannels; ++d) {
            float sum = 0.0f;
            for (uint32_t s = 0; s < sourceChannels; ++s) {
                const uint32_t g = d * sourceChannels + s;
                sum += frame[s] * (gains.from[g] + (gains.to[g] - gains.from[g]) * t);
            }
            target[d] += sum;
        }
    }
    if (ramped < frames)
        mixScaled(in + size_t(ramped) * sourceChannels, sourceChannels, bus + size_t(ramped) * busChannels,
            busChannels, frames - ramped, gains.to);
}

void mixPcm(const PcmFormat& format, const uint8_t* pcm, float* bus, uint32_t busChannels, uint32_t frames,
    const Gains& gains, uint32_t offset)
{
    const uint32_t channels = format.channels;
    uint32_t done = 0;
#if defined(__SSE2__)
    // The common case, 16-bit mono or stereo at a steady gain into a stereo
    // bus, without the round trip through a float buffer.
    const bool stereoPair = channels == 2 && isDiagonal(gains.to, 2);
    // Testing only the target gains for a diagonal is enough, since isConstant ensures that they
    // apply to all these frames.
    if (format.kind == SampleKind::Integer && format.bitsPerSample == 16 && busChannels == 2 &&
        (channels == 1 || stereoPair) && isConstant(gains, channels * 2, offset)) {
        const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
        const __m128 g = channels == 1 ? _mm_setr_ps(gains.to[0], gains.to[1], gains.to[0], gains.to[1])
                                       : _mm_setr_ps(gains.to[0], gains.to[3], gains.to[0], gains.to[3]);
        const uint32_t samples = frames * channels;
        uint32_t i = 0;
        for (; i + 8 <= samples; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + 2 * i));
            const __m128 lo =
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)), scale);
            const __m128 hi =
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)), scale);
            // Eight samples are four stereo frames or eight mono ones, filling 8 or 16 bus floats.
            float* b = bus + size_t(i / channels) * 2;
            if (channels == 2) {
                _mm_storeu_ps(b, _mm_add_ps(_mm_loadu_ps(b), _mm_mul_ps(lo, g)));
                _mm_storeu_ps(b + 4, _mm_add_ps(_mm_loadu_ps(b + 4), _mm_mul_ps(hi, g)));
            } else {
                _mm_storeu_ps(b, _mm_add_ps(_mm_loadu_ps(b), _mm_mul_ps(_mm_unpacklo_ps(lo, lo), g)));
                _mm_storeu_ps(b + 4, _mm_add_ps(_mm_loadu_ps(b + 4), _mm_mul_ps(_mm_unpackhi_ps(lo, lo), g)));
                _mm_storeu_ps(b + 8, _mm_add_ps(_mm_loadu_ps(b + 8), _mm_mul_ps(_mm_unpacklo_ps(hi, hi), g)));
                _mm_storeu_ps(
                    b + 12, _mm_add_ps(_mm_loadu_ps(b + 12), _mm_mul_ps(_mm_unpackhi_ps(hi, hi), g)));
            }
        }
        // Back from samples to frames: 101 stereo frames are 202 samples, the loop stops at 200,
        // and the last frame goes through the block loop below.
        done = i / channels;
    }
#endif
    // Everything else a block at a time through a buffer small enough to
    // stay in the first-level cache.
    constexpr uint32_t Block = 64;
    // Relies on the format having at most MaxChannels channels.
    float converted[Block * PcmFormat::MaxChannels];
    const uint32_t frameBytes = format.bytesPerFrame();
    while (done < frames) {
        const uint32_t n = std::min(Block, frames - done);
        convertToFloat(format.kind, format.bitsPerSample, pcm + size_t(done) * frameBytes, converted,
            size_t(n) * channels);
        // Adding done to the offset lets a ramp run on across blocks instead of starting again in
        // each.
        mixGains(converted, channels, bus + size_t(done) * busChannels, busChannels, n, gains, offset + done);
        done += n;
    }
}

void clipToOutput(const float* bus, float* out, size_t samples)
{
    // Values that are not finite cannot come from finite voices, but if one
    // did it would deafen the device: it becomes silence.
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 high = _mm_set1_ps(1.0f), low = _mm_set1_ps(-1.0f);
    for (; i + 4 <= samples; i += 4) {
        const __m128 x = _mm_loadu_ps(bus + i);
        // The mask must come before the limits: otherwise infinity would become full scale, and
        // NaN would come out of the max as -1.
        _mm_storeu_ps(out + i, _mm_min_ps(_mm_max_ps(_mm_and_ps(x, finiteMask(x)), low), high));
    }
#endif
    for (; i < samples; ++i) {
        const float v = std::isfinite(bus[i]) ? bus[i] : 0.0f;
        out[i] = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
    }
}

} // namespace Nerova::Sys::MixKernels
