#include "support/AudioProbe.h"
#include "AudioTestRig.h"

#include <gtest/gtest.h>

using namespace Nerova::Sys;
using namespace AudioTestRig;

namespace {

struct LoopCase {
    const char* name;
    uint32_t playBegin, playLength, loopBegin, loopLength, loopCount;
};

// The frames a buffer plays, walked the plain way: to the loop end, back to
// the loop begin `loopCount` times, then on to the end of the play region.
std::vector<uint32_t> expectedFrames(const LoopCase& c, uint32_t frames, size_t limit)
{
    const uint32_t playEnd = c.playLength ? c.playBegin + c.playLength : frames;
    const uint32_t loopEnd = c.loopLength ? c.loopBegin + c.loopLength : playEnd;
    std::vector<uint32_t> order;
    uint32_t position = c.playBegin, loops = c.loopCount;
    while (order.size() < limit) {
        const uint32_t end = loops > 0 ? loopEnd : playEnd;
        if (position == end) {
            if (loops == 0) break;
            position = c.loopBegin;
            if (loops != VoiceLoopInfinite) --loops;
            continue;
        }
        order.push_back(position++);
    }
    return order;
}

const LoopCase loopCases[] = {
    {"no loop", 0, 0, 0, 0, 0},
    {"whole data forever", 0, 0, 0, 0, VoiceLoopInfinite},
    {"at the start, three passes", 0, 0, 0, 500, 3},
    {"inside, forever", 0, 0, 1000, 700, VoiceLoopInfinite},
    {"ending at the data end, twice", 0, 0, 2000, 1000, 2},
    {"ending at the data end by length 0", 0, 0, 2500, 0, 4},
    {"one frame long", 0, 0, 1234, 1, 5},
    {"inside a play region", 400, 2000, 600, 300, 2},
};

TEST(VoiceLoop, LoopRegionsRepeatSampleForSample)
{
    const uint32_t frames = 3000;
    const auto pcm = markerPcm(frames, 2);
    for (const LoopCase& c : loopCases) {
        SCOPED_TRACE(c.name);
        OfflineEngine rig(44100);
        SourceVoice* v = rig.voice(pcm16(2, 44100));
        VoiceBuffer b = bufferOf(pcm);
        b.playBegin = c.playBegin, b.playLength = c.playLength;
        b.loopBegin = c.loopBegin, b.loopLength = c.loopLength, b.loopCount = c.loopCount;
        ASSERT_EQ(v->submitSourceBuffer(b), AudioStatus::Ok);
        v->start();
        const size_t length = 441 * 20; // whole quanta of 10 ms
        const auto out = rig.render(length);
        const auto order = expectedFrames(c, frames, length);
        for (size_t i = 0; i < length; ++i) {
            const float left = i < order.size() ? float(pcm[2 * order[i]]) / 32768.0f : 0.0f;
            const float right = i < order.size() ? float(pcm[2 * order[i] + 1]) / 32768.0f : 0.0f;
            ASSERT_EQ(out[2 * i], left) << "frame " << i;
            ASSERT_EQ(out[2 * i + 1], right) << "frame " << i;
        }
        const VoiceState s = stateOf(v);
        EXPECT_EQ(s.buffersQueued, order.size() < length ? 0u : 1u);
        EXPECT_EQ(s.samplesPlayed, std::min(order.size(), length));
        v->destroy();
    }
}

// Plays `buffers` at `ratio` and returns the left channel.
std::vector<float> renderResampled(const std::vector<VoiceBuffer>& buffers, float ratio, size_t frames)
{
    OfflineEngine rig(48000);
    SourceVoice* v = rig.voice(pcm16(1, 44100));
    for (const VoiceBuffer& b : buffers) EXPECT_EQ(v->submitSourceBuffer(b), AudioStatus::Ok);
    v->setFrequencyRatio(ratio);
    v->start();
    const auto out = rig.render(frames);
    v->destroy();
    std::vector<float> left(frames);
    for (size_t i = 0; i < frames; ++i) left[i] = out[2 * i];
    return left;
}

TEST(VoiceLoop, ResampledLoopsAndJoinsAreSeamless)
{
    // A looped buffer, and the same data cut into uneven buffers, must sound
    // exactly like the frames they play laid end to end in one buffer: the
    // resampler's history runs through every wrap and join.
    const uint32_t frames = 3000;
    const auto tone = sine16(700.0, 44100, frames, 1, 0.6);
    for (const LoopCase& c : loopCases) {
        SCOPED_TRACE(c.name);
        const auto order = expectedFrames(c, frames, 7000);
        std::vector<int16_t> unrolled;
        for (uint32_t f : order) unrolled.push_back(tone[f]);
        VoiceBuffer looped = bufferOf(tone);
        looped.playBegin = c.playBegin, looped.playLength = c.playLength;
        looped.loopBegin = c.loopBegin, looped.loopLength = c.loopLength, looped.loopCount = c.loopCount;
        for (float ratio : {0.61f, 1.37f}) {
            // Short of the end by the kernel's look-ahead, where the unrolled
            // data runs out and the looped one goes on.
            const size_t length = size_t(double(unrolled.size()) * 48000.0 / 44100.0 / ratio) - 48;
            const auto reference = renderResampled({bufferOf(unrolled)}, ratio, length);
            const auto heard = renderResampled({looped}, ratio, length);
            ASSERT_EQ(heard, reference) << "ratio " << ratio;
        }
    }
    // Pieces of the given sizes, the last one repeated up to the end.
    const auto pieces = [&](std::vector<uint32_t> sizes) {
        std::vector<VoiceBuffer> buffers;
        for (uint32_t at = 0, i = 0; at < frames; ++i) {
            const uint32_t size = std::min(sizes[std::min<size_t>(i, sizes.size() - 1)], frames - at);
            VoiceBuffer b;
            b.audioData = tone.data() + at;
            b.audioBytes = size * 2;
            buffers.push_back(b);
            at += size;
        }
        return buffers;
    };
    const auto whole = renderResampled({bufferOf(tone)}, 0.83f, 3000);
    EXPECT_EQ(renderResampled(pieces({61, 13, 50}), 0.83f, 3000), whole);
    std::vector<uint32_t> single(40, 1);
    single.push_back(frames);
    EXPECT_EQ(renderResampled(pieces(single), 0.83f, 3000), whole) << "one frame at a time";
}

// Plays a fixed sequence of float frames, as a generator: the resampler's
// ordinary path, against which a source voice read in place is compared.
class SequenceGenerator : public VoiceGenerator {
public:
    explicit SequenceGenerator(std::vector<float> frames) : m_frames(std::move(frames)) { }
    void generate(float* interleaved, uint32_t frames) override
    {
        for (uint32_t i = 0; i < frames; ++i, ++m_next)
            interleaved[i] = m_next < m_frames.size() ? m_frames[m_next] : 0.0f;
    }

private:
    std::vector<float> m_frames;
    size_t m_next = 0;
};

TEST(VoiceLoop, RatioChangesBetweenPassThroughAndResamplingAreSeamless)
{
    // At its own rate a voice mixes straight from its buffer; at any other
    // ratio it resamples. Going back and forth (through loop wraps, and with
    // ratios that land on whole frames so that pass-through resumes with
    // frames read ahead) must sound exactly like a generator that plays the
    // same frames through the resampler all along.
    const uint32_t rate = 48000, quantum = 480;
    const auto tone = sineFloat(523.0, rate, 1500, 1, 0.7);
    LoopCase loop{"inside, forever", 0, 0, 100, 333, VoiceLoopInfinite};
    const auto order = expectedFrames(loop, 1500, 40000);
    std::vector<float> unrolled;
    for (uint32_t f : order) unrolled.push_back(tone[f]);
    const float ratios[] = {
        1.0f, 1.0f, 0.5f, 1.0f, 1.25f, 1.0f, 2.0f, 1.0f, 0.75f, 1.0f, 1.0f, 0.61f, 1.37f, 1.0f};

    auto render = [&](Voice* v, OfflineEngine& rig) {
        v->start();
        std::vector<float> out;
        for (float ratio : ratios) {
            v->setFrequencyRatio(ratio);
            const auto block = rig.render(quantum);
            out.insert(out.end(), block.begin(), block.end());
        }
        v->destroy();
        return out;
    };
    OfflineEngine sourceRig(rate);
    SourceVoice* source = sourceRig.voice(pcmFloat(1, rate));
    VoiceBuffer b = bufferOf(tone);
    b.loopBegin = loop.loopBegin, b.loopLength = loop.loopLength, b.loopCount = loop.loopCount;
    ASSERT_EQ(source->submitSourceBuffer(b), AudioStatus::Ok);
    const auto heard = render(source, sourceRig);

    OfflineEngine generatorRig(rate);
    SequenceGenerator sequence(unrolled);
    GeneratorVoice* generated = nullptr;
    ASSERT_EQ(generatorRig.engine->createGeneratorVoice(&generated, sequence, 1, rate), AudioStatus::Ok);
    const auto reference = render(generated, generatorRig);

    ASSERT_GT(AudioProbe::rms(reference), 0.3);
    for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(heard[i], reference[i]) << "sample " << i;
}

} // namespace
