/*
 * Sets up a voice engine that mixes only when the test asks, with the formats, signals and buffers
 * to feed it. A test takes a source voice from the rig, submits a buffer made from a sample
 * vector, starts the voice and pulls the mix with render. Buffers point into the caller's vectors
 * and hold no samples themselves.
 */
#pragma once

#include <NerovaSys/Audio/VoiceEngine.h>

#include "support/AudioProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace AudioTestRig {

using namespace Nerova::Sys;

// An engine on the offline output with its mastering voice.
struct OfflineEngine {
    std::unique_ptr<VoiceEngine> engine;
    MasteringVoice* master = nullptr;
    uint32_t channels;

    explicit OfflineEngine(uint32_t rate = 48000, uint32_t channelCount = 2) : channels(channelCount)
    {
        EXPECT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Offline, rate, channelCount}),
            AudioStatus::Ok);
        EXPECT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
    }
    ~OfflineEngine()
    {
        // This body runs before the engine member is released, so the mastering voice goes while
        // its engine still exists. Source voices are not tracked here: whoever asked for one
        // destroys it.
        if (master) master->destroy();
    }

    SourceVoice* voice(const PcmFormat& format, float maxRatio = 2.0f)
    {
        SourceVoice* v = nullptr;
        EXPECT_EQ(engine->createSourceVoice(&v, format, maxRatio), AudioStatus::Ok);
        return v;
    }

    std::vector<float> render(size_t frames)
    {
        // Interleaved, so 480 stereo frames need 960 floats. Successive calls carry on through the
        // mix, which lets a test render and drop a lead-in first.
        std::vector<float> out(frames * channels);
        EXPECT_EQ(engine->renderOffline(out.data(), uint32_t(frames)), AudioStatus::Ok);
        return out;
    }
};

inline PcmFormat pcm16(uint16_t channels, uint32_t rate)
{
    return PcmFormat{SampleKind::Integer, channels, 16, rate};
}

inline PcmFormat pcmFloat(uint16_t channels, uint32_t rate)
{
    return PcmFormat{SampleKind::Float, channels, 32, rate};
}

// 16-bit samples that name their own position: frame i of channel c holds
// (i + 1) * (c ? -1 : 1), wrapped into range, never 0 for the first 32767.
inline std::vector<int16_t> markerPcm(uint32_t frames, uint32_t channels)
{
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) {
            // The remainder keeps v within 1 to 32767, so -v fits as well: frame 32766 holds 32767
            // and frame 32767 starts again at 1.
            const int v = int((i % 32767) + 1);
            pcm[size_t(i) * channels + c] = int16_t(c % 2 ? -v : v);
        }
    return pcm;
}

using AudioProbe::sine16;

inline std::vector<float> sineFloat(
    double hz, double rate, uint32_t frames, uint32_t channels, double amplitude = 0.5)
{
    std::vector<float> pcm(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            pcm[size_t(i) * channels + c] = float(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return pcm;
}

template <typename T>
VoiceBuffer bufferOf(const std::vector<T>& pcm, bool endOfStream = true)
{
    VoiceBuffer b;
    // Borrowed: pcm must stay alive and unresized while the buffer is in use, so never pass a
    // temporary.
    b.audioData = pcm.data();
    b.audioBytes = uint32_t(pcm.size() * sizeof(T));
    b.endOfStream = endOfStream;
    return b;
}

inline VoiceState stateOf(const Voice* voice)
{
    VoiceState s;
    voice->getState(s);
    return s;
}

} // namespace AudioTestRig
