// Helpers of the audio data tests: streams over fixture bytes, whole decodes
// through either path of a decoder, and exception texts in plain ASCII.
#pragma once

#include "support/AudioFixtures.h"

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/MemoryStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Nerova::Test {

using Fixtures::Bytes;

/// A stream owning a copy of the bytes.
inline RefPtr<Stream> streamOf(const Bytes& bytes)
{
    return RefPtr<Stream>(new (MemoryFlag::Engine) MemoryStream(bytes.data(), bytes.size(), true));
}

/// Bytes given, then zeros up to a length: a long file that takes no memory.
class ZeroTailStream : public Stream {
public:
    ZeroTailStream(Bytes head, std::int64_t length) : m_head(std::move(head)), m_length(length) { }

    bool canRead() const override { return true; }
    bool canWrite() const override { return false; }
    std::int64_t getLength() override { return m_length; }
    std::int64_t getPosition() override { return m_position; }
    std::size_t read(void* buffer, std::size_t byteCount) override
    {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(byteCount, m_length - m_position));
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(m_position) + i;
            out[i] = at < m_head.size() ? m_head[at] : 0;
        }
        m_position += static_cast<std::int64_t>(count);
        return count;
    }
    void write(const void*, std::size_t) override { NR_THROW(InvalidOperationException); }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override
    {
        const std::int64_t base = origin == SeekOrigin::Begin ? 0
            : origin == SeekOrigin::Current                   ? m_position
                                                              : m_length;
        m_position = std::clamp<std::int64_t>(base + offset, 0, m_length);
        return m_position;
    }
    void flush() override { }

private:
    Bytes m_head;
    std::int64_t m_length;
    std::int64_t m_position = 0;
};

/// A new decoder of type D attached to the bytes.
template <typename D>
RefPtr<D> attached(const Bytes& bytes)
{
    RefPtr<D> decoder(new (MemoryFlag::Engine) D);
    RefPtr<Stream> stream = streamOf(bytes);
    decoder->attachStream(stream.get());
    return decoder;
}

/// The in-memory decode as bytes.
inline Bytes filled(AudioDecoder& decoder)
{
    decoder.fillOnMemoryBuffer();
    const auto* pcm = static_cast<const uint8_t*>(decoder.getOnMemoryPcmBuffer());
    return pcm ? Bytes(pcm, pcm + decoder.getOnMemoryPcmBufferSize()) : Bytes{};
}

/// What a streaming reader gets: readPcm from 0 with buffers of `bufferSize`,
/// advancing by the source units used, up to the source data size. `reads`
/// receives the number of calls; the loop gives up after `maxReads`.
inline Bytes streamed(
    AudioDecoder& decoder, uint32_t bufferSize, size_t* reads = nullptr, size_t maxReads = 100000)
{
    Bytes out;
    std::vector<uint8_t> buffer(bufferSize);
    uint32_t position = 0;
    size_t calls = 0;
    while (position < decoder.getSourceDataSize() && calls < maxReads) {
        uint32_t used = 0;
        uint32_t written = 0;
        decoder.readPcm(position, buffer.data(), bufferSize, &used, &written);
        ++calls;
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
        if (used == 0) {
            break;
        }
        position += used;
    }
    if (reads) {
        *reads = calls;
    }
    return out;
}

/// The decoders of compressed data deliver 16-bit PCM at the source's rate.
inline void expectPcm16Format(const WaveFormat& f, uint32_t rate, uint16_t channels)
{
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, channels);
    EXPECT_EQ(f.samplesPerSec, rate);
    EXPECT_EQ(f.avgBytesPerSec, rate * 2 * channels);
    EXPECT_EQ(f.blockAlign, channels * 2);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.extraSize, 0);
}

/// The exception's message as ASCII (every text of these decoders is).
inline std::string messageOf(const Exception& e)
{
    std::string text;
    for (const TChar* p = e.getMessage(); *p; ++p) {
        text.push_back(static_cast<char>(*p));
    }
    return text;
}

inline std::string sourceOf(const Exception& e)
{
    std::string text;
    for (const TChar* p = e.getSourceFile(); *p; ++p) {
        text.push_back(static_cast<char>(*p));
    }
    return text;
}

} // namespace Nerova::Test
