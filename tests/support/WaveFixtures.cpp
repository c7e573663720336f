// RIFF WAVE fixtures.
#include "AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Nerova::Fixtures {

namespace {

// Builds RIFF WAVE files from a Signal and turns sample bytes back into one. makeWave gathers the
// fmt chunk, optional extra chunks and the encoded data, and makeRiff serialises them in that
// order through the little-endian put helpers. Declared sizes and odd-byte padding can be set
// apart from the real payload, so a fixture can hold inconsistent chunks. decodeSamples mirrors
// encodeSamples, and findChunk locates a chunk in finished bytes.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The id is written without a length, so one that is not four bytes long would shift everything
// after it.
void putId(Bytes& b, const std::string& id)
{
    if (id.size() != 4) {
        throw std::invalid_argument("chunk id must have four characters: " + id);
    }
    b.insert(b.end(), id.begin(), id.end());
}

void putChunk(Bytes& b, const WaveChunk& chunk, bool pad)
{
    putId(b, chunk.id);
    // declaredSize replaces only the size field; the payload is still written whole.
    put32(b, chunk.declaredSize.value_or(static_cast<uint32_t>(chunk.payload.size())));
    b.insert(b.end(), chunk.payload.begin(), chunk.payload.end());
    // The pad byte is not counted in the chunk's size, and the real payload length decides whether
    // it is needed.
    if (pad && chunk.payload.size() % 2 != 0) {
        b.push_back(0);
    }
}

int bitsOf(SampleFormat format)
{
    switch (format) {
    case SampleFormat::Pcm8:
        return 8;
    case SampleFormat::Pcm16:
        return 16;
    case SampleFormat::Pcm24:
        return 24;
    case SampleFormat::Pcm32:
    case SampleFormat::Float32:
        return 32;
    }
    return 16;
}

// Scales by 2^(bits-1) and rounds to nearest, halves upwards. With 16 bits, 0.5 gives 16384 and
// -1.0 gives -32768, while 1.0 would give 32768 and is held at 32767. The work is done in double
// because a float cannot hold 2^31-1 exactly.
int32_t quantise(float v, int bits)
{
    const double clamped = std::clamp(static_cast<double>(v), -1.0, 1.0);
    const double scale = std::ldexp(1.0, bits - 1);
    const double q = std::floor(clamped * scale + 0.5);
    return static_cast<int32_t>(std::clamp(q, -scale, scale - 1));
}

} // namespace

Bytes encodeSamples(const Signal& signal, SampleFormat format)
{
    Bytes out;
    const int bits = bitsOf(format);
    out.reserve(signal.samples.size() * static_cast<size_t>(bits / 8));
    for (float v : signal.samples) {
        switch (format) {
        case SampleFormat::Pcm8:
            // 8-bit WAVE data is unsigned with its midpoint at 128.
            out.push_back(static_cast<uint8_t>(quantise(v, 8) + 128));
            break;
        case SampleFormat::Pcm16:
            // The unsigned cast keeps the two's complement bits: -1 is written as FF FF.
            put16(out, static_cast<uint32_t>(quantise(v, 16)) & 0xFFFF);
            break;
        case SampleFormat::Pcm24: {
            const auto q = static_cast<uint32_t>(quantise(v, 24));
            out.push_back(static_cast<uint8_t>(q));
            out.push_back(static_cast<uint8_t>(q >> 8));
            out.push_back(static_cast<uint8_t>(q >> 16));
            break;
        }
        case SampleFormat::Pcm32:
            put32(out, static_cast<uint32_t>(quantise(v, 32)));
            break;
        case SampleFormat::Float32: {
            uint32_t raw;
            // Floats are stored bit for bit, without the clamping of the integer formats, so
            // values beyond 1.0 survive.
            std::memcpy(&raw, &v, sizeof raw);
            put32(out, raw);
            break;
        }
        }
    }
    return out;
}

WaveChunk fmtChunk(uint16_t channels, uint32_t rate, SampleFormat format, bool extensible, bool withExtraSize)
{
    const int bits = bitsOf(format);
    // Bytes per frame over all channels: 24-bit stereo gives 2 * 24 / 8 = 6, and at 44100 Hz a
    // byte rate of 264600.
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    const uint16_t tag = format == SampleFormat::Float32 ? 3 : 1;
    WaveChunk chunk("fmt ", {});
    Bytes& fmt = chunk.payload;
    put16(fmt, extensible ? 0xFFFE : tag);
    put16(fmt, channels);
    put32(fmt, rate);
    put32(fmt, rate * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, static_cast<uint32_t>(bits));
    if (extensible) {
        // 22 covers the valid bits (2), the speaker mask (4) and the GUID (16), for a 40-byte
        // payload in all.
        put16(fmt, 22); // extension size
        put16(fmt, static_cast<uint32_t>(bits)); // valid bits
        put32(fmt, channels == 1 ? 0x4 : 0x3); // speaker mask: centre, or left and right
        put16(fmt, tag); // sub-format GUID: the tag, then the fixed tail
        const uint8_t tail[14] = {
            0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + sizeof tail);
    } else if (withExtraSize) {
        // An empty extension makes the payload 18 bytes instead of 16.
        put16(fmt, 0);
    }
    return chunk;
}

Bytes makeRiff(const std::vector<WaveChunk>& chunks, bool padOddChunks, const std::string& form)
{
    Bytes body;
    putId(body, form);
    for (const auto& chunk : chunks) {
        putChunk(body, chunk, padOddChunks);
    }
    Bytes out;
    putId(out, "RIFF");
    // The size counts the form id and the chunks but not these first eight bytes, so an empty
    // chunk list gives 4.
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes makeWave(const Signal& signal, const WaveOptions& options)
{
    std::vector<WaveChunk> chunks = {
        fmtChunk(signal.channels, signal.rate, options.format, options.extensible, options.fmtWithExtraSize)};
    chunks.insert(chunks.end(), options.chunksBeforeData.begin(), options.chunksBeforeData.end());
    chunks.push_back({"data", encodeSamples(signal, options.format), options.declaredDataSize});
    chunks.insert(chunks.end(), options.chunksAfterData.begin(), options.chunksAfterData.end());
    return makeRiff(chunks, options.padOddChunks);
}

Signal decodeSamples(const void* data, size_t bytes, SampleFormat format, uint16_t channels, uint32_t rate)
{
    Signal s;
    s.channels = channels;
    s.rate = rate;
    const auto* p = static_cast<const uint8_t*>(data);
    const size_t width = static_cast<size_t>(bitsOf(format) / 8);
    // Bytes short of a whole sample are dropped: 7 bytes of Pcm16 give 3 samples.
    s.samples.resize(bytes / width);
    for (size_t i = 0; i < s.samples.size(); ++i) {
        const uint8_t* v = p + i * width;
        switch (format) {
        case SampleFormat::Pcm8:
            s.samples[i] = static_cast<float>(v[0] - 128) / 128.0f;
            break;
        case SampleFormat::Pcm16:
            s.samples[i] = static_cast<float>(static_cast<int16_t>(v[0] | (v[1] << 8))) / 32768.0f;
            break;
        case SampleFormat::Pcm24: {
            // Puts the 24 bits at the top of the word so that the shift back by 8 extends the
            // sign: FF FF FF becomes 0xFFFFFF00, then -1.
            const auto raw =
                static_cast<int32_t>(static_cast<uint32_t>(v[0] | (v[1] << 8) | (v[2] << 16)) << 8);
            s.samples[i] = static_cast<float>(raw >> 8) / 8388608.0f;
            break;
        }
        case SampleFormat::Pcm32: {
            const auto raw =
                static_cast<int32_t>(v[0] | (v[1] << 8) | (v[2] << 16) | (static_cast<uint32_t>(v[3]) << 24));
            s.samples[i] = static_cast<float>(static_cast<double>(raw) / 2147483648.0);
            break;
        }
        case SampleFormat::Float32:
            std::memcpy(&s.samples[i], v, 4);
            break;
        }
    }
    return s;
}

// Gives the offset of the chunk's header; the payload starts eight bytes later. With duplicate ids
// the first one wins. The id must hold at least four bytes, since four are compared.
std::optional<size_t> findChunk(const Bytes& riff, const std::string& id)
{
    // Skips "RIFF", its size and the form id.
    size_t pos = 12;
    while (pos + 8 <= riff.size()) {
        const uint32_t size = riff[pos + 4] | (riff[pos + 5] << 8) | (riff[pos + 6] << 16) |
            (static_cast<uint32_t>(riff[pos + 7]) << 24);
        if (std::memcmp(riff.data() + pos, id.data(), 4) == 0) {
            return pos;
        }
        pos += 8 + size + (size % 2);
    }
    return std::nullopt;
}

} // namespace Nerova::Fixtures
