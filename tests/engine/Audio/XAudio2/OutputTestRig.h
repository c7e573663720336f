#pragma once

// What the audio output tests share: a decoder over generated PCM, a device
// on the offline output, and a render loop that polls the players between
// quanta the way the audio manager's thread does.

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>
#include <Nerova/Audio/XAudio2/XAudio2OnMemoryAudioPlayer.h>
#include <Nerova/Audio/XAudio2/XAudio2StreamingAudioPlayer.h>
#include <Nerova/Base/RefPtr.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include "support/AudioProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace OutputTest {

using namespace Nerova;

/// 16-bit PCM held in memory, served like a WAVE file's data chunk. Source
/// units are `unitBytes` PCM bytes each (1: bytes, as WAVE and Ogg; the frame
/// size: positions that are not PCM bytes, as compressed data has).
class TestDecoder : public AudioDecoder {
public:
    TestDecoder(std::vector<int16_t> pcm, uint16_t channels, uint32_t rate, uint32_t unitBytes = 1) :
        m_pcm(std::move(pcm)), m_unitBytes(unitBytes)
    {
        m_format.formatTag = WaveFormatPcm;
        m_format.channels = channels;
        m_format.samplesPerSec = rate;
        m_format.blockAlign = uint16_t(2 * channels);
        m_format.avgBytesPerSec = rate * m_format.blockAlign;
        m_format.bitsPerSample = 16;
        m_bytesPerSecond = m_format.avgBytesPerSec;
        m_giveUpAt = bytes();
    }

    void setLoop(uint32_t begin, uint32_t length) { m_loopBegin = begin, m_loopLength = length; }
    void setBytesPerSecond(uint32_t value) { m_bytesPerSecond = value; }
    /// Reads from this byte on give nothing, as a truncated file would.
    void giveUpAt(uint32_t byte) { m_giveUpAt = byte; }
    int resets() const { return m_resets; }

    void attachStream(Stream*) override { }
    // Positions that are not PCM bytes are those of compressed data.
    AudioFormatKind getFormatKind() const override
    {
        return m_unitBytes == 1 ? AudioFormatKind::Wave : AudioFormatKind::Mp3;
    }
    const WaveFormat* getWaveFormat() const override { return &m_format; }
    uint32_t getSourceDataSize() const override { return bytes() / m_unitBytes; }
    uint32_t getTotalUnits() const override { return uint32_t(m_pcm.size() / m_format.channels); }
    const void* getOnMemoryPcmBuffer() const override { return m_filled ? m_pcm.data() : nullptr; }
    uint32_t getOnMemoryPcmBufferSize() const override { return bytes(); }
    uint32_t getBytesPerSecond() const override { return m_bytesPerSecond; }
    void getLoopRange(uint32_t* begin, uint32_t* length) const override
    {
        *begin = m_loopBegin;
        *length = m_loopLength;
    }
    void fillOnMemoryBuffer() override { m_filled = true; }
    void readPcm(uint32_t position, void* buffer, uint32_t bufferSize, uint32_t* sourceRead,
        uint32_t* pcmWritten) override
    {
        const uint64_t offset = uint64_t(position) * m_unitBytes;
        const uint32_t end = std::min(bytes(), m_giveUpAt.load());
        uint32_t n = offset >= end ? 0 : uint32_t(std::min<uint64_t>(bufferSize, end - offset));
        n -= n % m_unitBytes;
        std::memcpy(buffer, reinterpret_cast<const uint8_t*>(m_pcm.data()) + offset, n);
        *sourceRead = n / m_unitBytes;
        *pcmWritten = n;
    }
    void resetDecoder() override { ++m_resets; }

private:
    uint32_t bytes() const { return uint32_t(m_pcm.size() * sizeof(int16_t)); }

    std::vector<int16_t> m_pcm;
    uint32_t m_unitBytes;
    WaveFormat m_format;
    uint32_t m_bytesPerSecond = 0;
    uint32_t m_loopBegin = 0;
    uint32_t m_loopLength = 0;
    // Set while a worker may be decoding ahead.
    std::atomic<uint32_t> m_giveUpAt = 0;
    bool m_filled = false;
    int m_resets = 0;
};

/// The value frame i of channel c holds in markerPcm, as the mixer outputs it.
inline float markerLevel(uint32_t frame, uint32_t channel)
{
    const int v = int(frame % 32767) + 1;
    return float(channel % 2 ? -v : v) / 32768.0f;
}

/// 16-bit samples that name their own frame (see markerLevel).
inline std::vector<int16_t> markerPcm(uint32_t frames, uint16_t channels)
{
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            pcm[size_t(i) * channels + c] = int16_t(std::lround(markerLevel(i, c) * 32768.0f));
    return pcm;
}

using AudioProbe::sine16;

enum class Kind { OnMemory, Streaming };

inline const char* nameOf(Kind kind) { return kind == Kind::OnMemory ? "on-memory" : "streaming"; }

/// A device on the offline output at `rate`, stereo.
class OutputRig {
public:
    explicit OutputRig(uint32_t rate = 44100, uint32_t channels = 2) : m_channels(channels)
    {
        Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Offline, rate, channels});
        m_device.reset(new XAudio2AudioDevice());
        m_initialized = m_device->initialize();
        EXPECT_TRUE(m_initialized);
    }
    ~OutputRig()
    {
        m_device.reset();
        Sys::AudioTestHooks::clearOutputPreference();
        Sys::AudioTestHooks::clearFailures();
    }

    XAudio2AudioDevice* device() const { return m_device.get(); }
    uint32_t channels() const { return m_channels; }

    RefPtr<XAudio2AudioPlayerBase> player(Kind kind, AudioDecoder* decoder, bool enable3D = false)
    {
        RefPtr<XAudio2AudioPlayerBase> p;
        if (kind == Kind::OnMemory) {
            p.reset(new XAudio2OnMemoryAudioPlayer(m_device.get()));
        } else {
            p.reset(new XAudio2StreamingAudioPlayer(m_device.get()));
        }
        p->initializeDecoder(decoder, enable3D);
        return p;
    }

    /// Renders at least `frames` frames, in whole quanta so that what the
    /// test changes between two runs starts at a quantum as the mixer takes
    /// it; after each quantum the device is updated (the listener handed
    /// over) and every listed player polled, as one pass of the polling
    /// thread.
    std::vector<float> run(size_t frames, std::initializer_list<AudioPlayer*> players = {})
    {
        std::vector<AudioPlayer*> list(players);
        const uint32_t quantum = m_device->getVoiceEngine()->getQuantumFrames();
        frames = (frames + quantum - 1) / quantum * quantum;
        std::vector<float> out(frames * m_channels);
        for (size_t done = 0; done < frames;) {
            const uint32_t n = uint32_t(std::min<size_t>(quantum, frames - done));
            EXPECT_EQ(m_device->getVoiceEngine()->renderOffline(out.data() + done * m_channels, n),
                Sys::AudioStatus::Ok);
            done += n;
            m_device->update();
            for (AudioPlayer* p : list) p->polling();
        }
        return out;
    }

private:
    RefPtr<XAudio2AudioDevice> m_device;
    uint32_t m_channels;
    bool m_initialized = false;
};

} // namespace OutputTest
