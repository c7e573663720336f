/*
 * Plays known samples through the voice engine and compares what comes out with values worked out
 * by hand, in many tests bit for bit. A test typically builds a rig around an offline output,
 * makes a voice in the format it needs, submits a buffer, starts the voice and renders a chosen
 * number of frames on its own thread, so no result depends on a sound device or on timing. The
 * mixer advances in 10 ms quanta while a render may ask for a length between them, so much of the
 * arithmetic here is about where a quantum ends. Volume and matrix set before the start hold from
 * the first frame, while changes to a sounding voice arrive by a glide. The hooks for injected
 * failures and the preferred output act outside any one engine, so the tests that use them clear
 * them again.
 */
#include "support/AudioProbe.h"
#include "AudioTestRig.h"

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace Nerova::Sys;
using namespace AudioTestRig;

namespace {

// The source has the engine's own rate, so no resampling blurs the comparison. Rendering 3500
// frames of a 3000-frame buffer leaves 500 frames that must be pure silence.
TEST(VoiceEngine, SixteenBitSourcePlaysSampleForSample)
{
    OfflineEngine rig(44100);
    const auto pcm = markerPcm(3000, 2);
    SourceVoice* v = rig.voice(pcm16(2, 44100));
    ASSERT_EQ(v->submitSourceBuffer(bufferOf(pcm)), AudioStatus::Ok);
    ASSERT_EQ(v->start(), AudioStatus::Ok);
    const auto out = rig.render(3500);
    // Dividing by 32768, a power of two, loses nothing in a float, which is why exact equality can
    // be demanded: -32768 gives -1.0 and 16384 gives 0.5.
    for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(out[i], float(pcm[i]) / 32768.0f) << "sample " << i;
    for (size_t i = pcm.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "after the end, sample " << i;
    v->destroy();
}

// Float input needs no conversion, so at unit volume and equal rates the samples must come out bit
// for bit as they went in.
TEST(VoiceEngine, FloatSourcePlaysSampleForSample)
{
    OfflineEngine rig(48000);
    const auto pcm = sineFloat(997.0, 48000, 2000, 2, 0.9);
    SourceVoice* v = rig.voice(pcmFloat(2, 48000));
    ASSERT_EQ(v->submitSourceBuffer(bufferOf(pcm)), AudioStatus::Ok);
    v->start();
    const auto out = rig.render(2000);
    for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(out[i], pcm[i]) << "sample " << i;
    v->destroy();
}

TEST(VoiceEngine, EveryIntegerWidthConvertsToTheSameLevels)
{
    struct Case {
        uint16_t bits;
        std::vector<uint8_t> bytes; // one mono sample: full negative, zero, half positive
        std::vector<float> expected;
    };
    // Bytes are little-endian. The 8-bit form is unsigned around 0x80, so 0xC0 gives (192 - 128) /
    // 128 = 0.5; the wider forms are signed, so 0x00 0x40 is 16384 / 32768 = 0.5. The 24-bit row
    // shows that the sign is taken from the third byte.
    const Case cases[] = {
        {8, {0x00, 0x80, 0xC0}, {-1.0f, 0.0f, 0.5f}},
        {16, {0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, {-1.0f, 0.0f, 0.5f}},
        {24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}, {-1.0f, 0.0f, 0.5f}},
        {32, {0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x40}, {-1.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // A fresh mono engine at the source's rate for each width, so that one input sample is one
        // output sample and nothing of the previous case is left over.
        OfflineEngine rig(8000, 1);
        SourceVoice* v = rig.voice(PcmFormat{SampleKind::Integer, 1, c.bits, 8000});
        ASSERT_EQ(v->submitSourceBuffer(bufferOf(c.bytes)), AudioStatus::Ok);
        v->start();
        const auto out = rig.render(4);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(out[i], c.expected[i]) << i;
        v->destroy();
    }
}

// No matrix is set, so this pins the default map for one channel: a copy to left and right at full
// level, not a split of the level between them.
TEST(VoiceEngine, MonoPlaysOnBothChannelsAtFullLevel)
{
    OfflineEngine rig(22050);
    const auto pcm = markerPcm(500, 1);
    SourceVoice* v = rig.voice(pcm16(1, 22050));
    v->submitSourceBuffer(bufferOf(pcm));
    v->start();
    const auto out = rig.render(500);
    for (size_t i = 0; i < 500; ++i) {
        ASSERT_EQ(out[2 * i], float(pcm[i]) / 32768.0f);
        ASSERT_EQ(out[2 * i + 1], float(pcm[i]) / 32768.0f);
    }
    v->destroy();
}

// Follows 1000 frames across quantum borders. Two quanta take 960 of them and leave 40, so the
// buffer is still queued; the third takes the last 40 and completes it.
TEST(VoiceEngine, NonLoopingBufferEndsAndTheStateShowsIt)
{
    OfflineEngine rig(48000);
    const auto pcm = markerPcm(1000, 2);
    SourceVoice* v = rig.voice(pcm16(2, 48000));
    v->submitSourceBuffer(bufferOf(pcm));
    // A buffer counts as queued from its submission, before the voice has been started.
    EXPECT_EQ(stateOf(v).buffersQueued, 1u);
    v->start();
    // The mixer works in whole quanta of 10 ms.
    rig.render(960);
    EXPECT_EQ(stateOf(v).buffersQueued, 1u);
    EXPECT_EQ(stateOf(v).samplesPlayed, 960u);
    rig.render(480);
    EXPECT_EQ(stateOf(v).buffersQueued, 0u);
    // The count is in frames, not in single samples of a stereo pair, and the silence that fills
    // the rest of the third quantum is not counted: 1000, not 1440.
    EXPECT_EQ(stateOf(v).samplesPlayed, 1000u);
    v->destroy();
}

// A queue that grows while it plays, its head anywhere, and is then kept at
// its limit: every buffer plays once, in order, sample for sample, and one
// beyond the limit is refused.
TEST(VoiceEngine, AQueueKeptFullPlaysEveryBufferInOrder)
{
    constexpr uint32_t Frames = 100;
    constexpr int Buffers = 200;
    OfflineEngine rig(48000, 1);
    std::vector<std::vector<int16_t>> pcm(Buffers);
    // Each buffer holds one constant level of its own, so a lost, repeated or swapped buffer shows
    // at once. The highest is 200 * 100 = 20000, which still fits 16 bits.
    for (int k = 0; k < Buffers; ++k) pcm[size_t(k)].assign(Frames, int16_t((k + 1) * 100));
    SourceVoice* v = rig.voice(pcm16(1, 48000));
    ASSERT_EQ(v->start(), AudioStatus::Ok);
    std::vector<float> heard;
    int submitted = 0;
    uint32_t refused = 0;
    // Twenty buffers, then forty, then the limit, never running dry.
    for (uint32_t round = 0; heard.size() < size_t(Buffers) * Frames; ++round) {
        // The shift gives 20, 40 and then 80, capped at the limit. The refusal below is therefore
        // reached only while the limit is no more than 80.
        const uint32_t fill = std::min<uint32_t>(SourceVoice::MaxQueuedBuffers, 20u << std::min(round, 2u));
        while (submitted < Buffers && stateOf(v).buffersQueued < fill)
            ASSERT_EQ(v->submitSourceBuffer(bufferOf(pcm[size_t(submitted++)])), AudioStatus::Ok);
        // Skipped once all buffers are handed over, since there is then nothing left to offer
        // beyond the limit.
        if (submitted < Buffers && fill == SourceVoice::MaxQueuedBuffers) {
            // The index does not advance here, so the refused buffer is offered again in a later
            // round. Had the refusal queued it after all, it would be heard twice and the check at
            // the end would fail.
            ASSERT_EQ(v->submitSourceBuffer(bufferOf(pcm[size_t(submitted)])), AudioStatus::InvalidCall);
            ++refused;
        }
        // Not a whole number of buffers: the head stops inside one.
        const auto out = rig.render(1130);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    // Guards the test itself: without it, a run that never filled the queue would pass without
    // having tried the limit.
    EXPECT_GT(refused, 0u);
    // The last render may run past the data, so only the submitted length is compared. Frame 250,
    // for example, lies in the third buffer and must have the level 300 / 32768.
    for (size_t i = 0; i < size_t(Buffers) * Frames; ++i)
        ASSERT_EQ(heard[i], float((i / Frames + 1) * 100) / 32768.0f) << "frame " << i;
    v->destroy();
}

// Stop and pause glide out over this many frames, a resume glides back in.
constexpr uint32_t GlideFrames = 256;

// The level of frame k of a glide in or out.
float glideLevel(uint32_t k, bool in)
{
    // Counting from k + 1 means the first frame of a glide has already moved and the last one has
    // arrived: going in, k = 0 gives 1/256 and k = 255 gives exactly 1.
    const float t = float(k + 1) / float(GlideFrames);
    // Going out, k = 0 gives 255/256 and k = 255 gives 0. The levels are multiples of 1/256, so
    // their product with a 16-bit sample fits a float exactly and can be compared with equality.
    return in ? t : 1.0f + (0.0f - 1.0f) * t;
}

// Checks that a pause loses no audio: the frames heard during the glide out count as played, and
// the resume goes on after them instead of repeating them.
TEST(VoiceEngine, StopHoldsThePositionAndStartContinues)
{
    OfflineEngine rig(48000);
    const auto pcm = markerPcm(4000, 2);
    SourceVoice* v = rig.voice(pcm16(2, 48000));
    v->submitSourceBuffer(bufferOf(pcm));
    v->start();
    // Two whole quanta, so nothing is mixed ahead when the stop comes and the glide begins exactly
    // at frame 960.
    const auto first = rig.render(960);
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], float(pcm[i]) / 32768.0f) << i;
    v->stop();
    // The stop glides out over the next frames rather than cutting, then the
    // voice is silent; the position moves over the glide.
    const auto paused = rig.render(1440);
    for (uint32_t k = 0; k < GlideFrames; ++k)
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(paused[2 * k + c], float(pcm[(960 + k) * 2 + c]) / 32768.0f * glideLevel(k, false))
                << k;
    EXPECT_EQ(AudioProbe::peak(AudioProbe::channel(paused, 2, 0, GlideFrames)), 0.0);
    EXPECT_EQ(AudioProbe::peak(AudioProbe::channel(paused, 2, 1, GlideFrames)), 0.0);
    // 960 + 256 = 1216. Although 1440 more frames were rendered after the stop, the position
    // stands still once the glide is over.
    const uint32_t resumeAt = 960 + GlideFrames;
    EXPECT_EQ(stateOf(v).samplesPlayed, resumeAt);
    // The buffer stays queued through the pause, with 4000 - 1216 = 2784 frames still to play.
    EXPECT_EQ(stateOf(v).buffersQueued, 1u);
    // Start continues with the frame after the glide's last one, gliding in.
    v->start();
    const auto rest = rig.render(4000 - resumeAt);
    for (size_t i = 0; i < rest.size(); ++i) {
        // The index runs over interleaved stereo samples, so half of it is the frame that sets the
        // level.
        const float level = i / 2 < GlideFrames ? glideLevel(uint32_t(i / 2), true) : 1.0f;
        ASSERT_EQ(rest[i], float(pcm[resumeAt * 2 + i]) / 32768.0f * level) << i;
    }
    v->destroy();
}

// The stop and the start both fall between two renders, so the mixer never sees the voice stopped.
// A glide out and in here would leave an audible dip in a stream that should be continuous.
TEST(VoiceEngine, AStopAndStartBetweenTwoQuantaChangeNothing)
{
    // Nothing was heard stopped, so nothing glides: the stream plays on.
    OfflineEngine rig(48000);
    const auto pcm = markerPcm(2000, 2);
    SourceVoice* v = rig.voice(pcm16(2, 48000));
    v->submitSourceBuffer(bufferOf(pcm));
    v->start();
    // Exactly one quantum, so the stop and start below come when no mixed frames are waiting.
    auto out = rig.render(480);
    v->stop();
    v->start();
    const auto more = rig.render(1520);
    out.insert(out.end(), more.begin(), more.end());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], float(pcm[i]) / 32768.0f) << i;
    v->destroy();
}

// A flush after a stop must empty the queue at once, yet not cut off the sound that was just
// playing, so for 256 frames the old and the new stream are heard together.
TEST(VoiceEngine, FlushOfAStoppedVoiceDropsTheQueueAndStartsClean)
{
    OfflineEngine rig(48000);
    const auto a = markerPcm(2000, 2);
    const auto b = sine16(500, 48000, 1000, 2);
    SourceVoice* v = rig.voice(pcm16(2, 48000));
    v->submitSourceBuffer(bufferOf(a, false));
    v->submitSourceBuffer(bufferOf(a));
    v->start();
    rig.render(480);
    v->stop();
    // The flush comes before any further render, so the glide of the stop has not been mixed yet;
    // the queue must read empty all the same.
    ASSERT_EQ(v->flushSourceBuffers(), AudioStatus::Ok);
    EXPECT_EQ(stateOf(v).buffersQueued, 0u);
    v->submitSourceBuffer(bufferOf(b));
    v->start();
    // The new stream starts at full level from its first frame, with nothing
    // of the old one in its history; the old one only glides out on top.
    const auto out = rig.render(1000);
    for (size_t i = 0; i < out.size(); ++i) {
        // The old stream goes on from frame 480, where it was stopped, while the new one begins at
        // its own frame 0. The old voice data therefore has an offset of 480 * 2 samples and the
        // new data has none.
        const float glide = i / 2 < GlideFrames
            ? float(a[480 * 2 + i]) / 32768.0f * glideLevel(uint32_t(i / 2), false)
            : 0.0f;
        ASSERT_EQ(out[i], glide + float(b[i]) / 32768.0f) << i;
    }
    v->destroy();
}

TEST(VoiceEngine, ADestroyedVoiceGlidesOutWhileItsBufferIsStillValid)
{
    OfflineEngine rig(48000);
    // Held by pointer so that the samples can really be freed in the middle of the test, while the
    // glide is still to be heard.
    auto pcm = std::make_unique<std::vector<int16_t>>(markerPcm(2000, 2));
    SourceVoice* v = rig.voice(pcm16(2, 48000));
    v->submitSourceBuffer(bufferOf(*pcm));
    v->start();
    rig.render(480);
    // The expected values need a copy, because the original is gone by the time the output is
    // compared.
    const std::vector<int16_t> kept = *pcm;
    v->destroy();
    pcm.reset(); // the caller may free the data once destroy returns
    // The glide is rendered after the data was freed, so whatever it needs from the buffer must
    // have been taken before destroy returned.
    const auto out = rig.render(480);
    for (uint32_t k = 0; k < GlideFrames; ++k)
        ASSERT_EQ(out[2 * k], float(kept[(480 + k) * 2]) / 32768.0f * glideLevel(k, false)) << k;
    EXPECT_EQ(AudioProbe::peak(AudioProbe::channel(out, 2, 0, GlideFrames)), 0.0);
}

// Compares the levels well before and well after the change, then looks at the change itself for a
// click.
TEST(VoiceEngine, VolumeScalesTheLevelWithoutAStep)
{
    OfflineEngine rig(48000);
    const auto pcm = sine16(1000, 48000, 48000, 2);
    SourceVoice* v = rig.voice(pcm16(2, 48000));
    v->submitSourceBuffer(bufferOf(pcm));
    v->start();
    const auto loud = rig.render(4800);
    ASSERT_EQ(v->setVolume(0.25f), AudioStatus::Ok);
    // The quantum with the glide is kept apart, so that its moving level does not enter the ratio
    // of the two steady stretches. Each of those holds 4800 frames, 100 whole periods of the tone.
    const auto change = rig.render(480);
    const auto quiet = rig.render(4800);
    const double ratio =
        AudioProbe::rms(AudioProbe::channel(quiet, 2, 0)) / AudioProbe::rms(AudioProbe::channel(loud, 2, 0));
    EXPECT_NEAR(ratio, 0.25, 0.002);
    // The change glides: no sample jumps further than the tone itself moves.
    const double maxToneStep = 0.5 * 2.0 * M_PI * 1000.0 / 48000.0;
    // The last left sample before the change, so that the step across the border between the two
    // renders is checked too.
    float previous = loud[loud.size() - 2];
    for (size_t i = 0; i < change.size(); i += 2) {
        // The tone moves by at most about 0.065 a frame. An abrupt change at its peak would jump
        // from 0.5 to 0.125, a step of 0.375. The five percent leave room for the slope of the
        // glide itself, about 0.0015 a frame.
        EXPECT_LE(std::fabs(change[i] - previous), maxToneStep * 1.05) << i;
        previous = change[i];
    }
    v->destroy();
}

TEST(VoiceEngine, OutputMatrixRoutesEachSourceChannel)
{
    OfflineEngine rig(48000);
    const auto pcm = markerPcm(600, 2);
    SourceVoice* v = rig.voice(pcm16(2, 48000));
    // Swap the channels, the left one at half level.
    const float swap[4] = {0.0f, 1.0f, 0.5f, 0.0f};
    // The matrix has a row for each speaker and a column for each source channel. Row 0 is {0, 1},
    // so the left speaker takes the right channel; row 1 is {0.5, 0}, so the right speaker takes
    // the left one at half level.
    ASSERT_EQ(v->setOutputMatrix(rig.master, 2, 2, swap), AudioStatus::Ok);
    v->submitSourceBuffer(bufferOf(pcm));
    v->start();
    const auto out = rig.render(600);
    for (size_t i = 0; i < 600; ++i) {
        ASSERT_EQ(out[2 * i], float(pcm[2 * i + 1]) / 32768.0f);
        ASSERT_EQ(out[2 * i + 1], 0.5f * float(pcm[2 * i]) / 32768.0f);
    }
    v->destroy();
}

TEST(VoiceEngine, EveryLayoutMixesEachSourceChannelAtItsLevel)
{
    // Sources of one to eight channels onto outputs of one, two, six and
    // eight: the default map, then a matrix of a distinct level per source
    // and speaker, then another with the volume halved, each reached by a
    // glide and then played sample for sample at its levels.
    constexpr uint32_t Quantum = 480; // at 48 kHz
    constexpr uint32_t Glide = 256;
    for (uint32_t outputs : {1u, 2u, 6u, 8u}) {
        // The engine is shared by all eight source layouts, so each pass must leave the mixer
        // silent and at a quantum border for the next one.
        OfflineEngine rig(48000, outputs);
        for (uint16_t sources = 1; sources <= 8; ++sources) {
            SCOPED_TRACE(testing::Message() << sources << " onto " << outputs);
            // Each channel its own ramp, so that a level on the wrong source
            // or speaker shows.
            std::vector<int16_t> pcm(size_t(3) * Quantum * sources);
            // Neighbouring channels have opposite signs and growing slopes. The largest value is
            // 1000 * 8 * 3 = 24000, so nothing overflows 16 bits.
            for (uint32_t i = 0; i < 3 * Quantum; ++i)
                for (uint32_t c = 0; c < sources; ++c)
                    pcm[size_t(i) * sources + c] = int16_t((i % 1000 + 1) * (c + 1) * (c % 2 ? -3 : 3));
            const size_t count = size_t(sources) * outputs;
            std::vector<float> defaults(count, 0.0f), first(count), second(count);
            for (uint32_t d = 0; d < outputs; ++d)
                for (uint32_t s = 0; s < sources; ++s) {
                    // The default map: mono goes to the first two speakers, stereo onto one
                    // speaker is halved per channel, and otherwise each channel goes to the
                    // speaker of its own number. Source channels beyond the speakers are dropped,
                    // and speakers beyond the sources stay silent.
                    float& level = defaults[d * sources + s];
                    if (sources == 1)
                        level = d < 2 ? 1.0f : 0.0f;
                    else if (sources == 2 && outputs == 1)
                        level = 0.5f;
                    else
                        level = d == s ? 1.0f : 0.0f;
                    // Levels of n / 512, at most 64 / 512 = 0.125, so that even eight sources
                    // together stay below the clipping limit. The second set is twice as large but
                    // is heard at half volume, which keeps the same bound.
                    first[d * sources + s] = float(d * sources + s + 1) / 512.0f;
                    second[d * sources + s] = float(count - (d * sources + s)) / 256.0f;
                }
            // What the mix gives at `levels` for frame i, summed as the mixer
            // sums a speaker's sources.
            auto expected = [&](const std::vector<float>& levels, float volume, uint32_t i, uint32_t d) {
                // The terms are multiples of 2 to the power of -24 and their sum stays below 1, so
                // the float sum carries no rounding and can be compared exactly.
                float sum = 0.0f;
                for (uint32_t s = 0; s < sources; ++s)
                    sum +=
                        float(pcm[size_t(i) * sources + s]) / 32768.0f * (volume * levels[d * sources + s]);
                return sum;
            };
            // Here `quantum` says which 480 frames of the source the block holds, and `from` skips
            // a glide at its start. An ASSERT inside a lambda leaves just the lambda, so the test
            // goes on after a failure.
            auto playsAt = [&](const std::vector<float>& out, uint32_t quantum,
                               const std::vector<float>& levels, float volume, uint32_t from) {
                for (uint32_t k = from; k < Quantum; ++k)
                    for (uint32_t d = 0; d < outputs; ++d)
                        ASSERT_EQ(
                            out[size_t(k) * outputs + d], expected(levels, volume, quantum * Quantum + k, d))
                            << "frame " << k << " speaker " << d;
            };
            // During a glide each sample lies between the two levels' sums.
            auto glides = [&](const std::vector<float>& out, uint32_t quantum,
                              const std::vector<float>& before, float volumeBefore,
                              const std::vector<float>& after, float volumeAfter) {
                // The course of the glide is left open; what is required is that it never
                // overshoots. The small margin allows for rounding on the way.
                for (uint32_t k = 0; k < Glide; ++k)
                    for (uint32_t d = 0; d < outputs; ++d) {
                        const float a = expected(before, volumeBefore, quantum * Quantum + k, d);
                        const float b = expected(after, volumeAfter, quantum * Quantum + k, d);
                        const float v = out[size_t(k) * outputs + d];
                        ASSERT_GE(v, std::min(a, b) - 1e-6f) << "frame " << k << " speaker " << d;
                        ASSERT_LE(v, std::max(a, b) + 1e-6f) << "frame " << k << " speaker " << d;
                    }
            };

            SourceVoice* v = rig.voice(pcm16(sources, 48000));
            ASSERT_EQ(v->submitSourceBuffer(bufferOf(pcm)), AudioStatus::Ok);
            ASSERT_EQ(v->start(), AudioStatus::Ok);
            // Nothing was heard from this voice before, so its default levels must hold from frame
            // 0 without a glide.
            playsAt(rig.render(Quantum), 0, defaults, 1.0f, 0);

            ASSERT_EQ(v->setOutputMatrix(rig.master, sources, outputs, first.data()), AudioStatus::Ok);
            const auto toFirst = rig.render(Quantum);
            glides(toFirst, 1, defaults, 1.0f, first, 1.0f);
            playsAt(toFirst, 1, first, 1.0f, Glide);

            // Matrix and volume are both changed before the next render, so they must arrive
            // together in one glide, from the first matrix at full volume to the second at half.
            ASSERT_EQ(v->setOutputMatrix(rig.master, sources, outputs, second.data()), AudioStatus::Ok);
            ASSERT_EQ(v->setVolume(0.5f), AudioStatus::Ok);
            const auto toSecond = rig.render(Quantum);
            glides(toSecond, 2, first, 1.0f, second, 0.5f);
            playsAt(toSecond, 2, second, 0.5f, Glide);

            // Filled with -1, a level that neither matrix contains, so an entry that is not
            // written shows.
            std::vector<float> read(count, -1.0f);
            v->getOutputMatrix(outputs, read.data());
            // The matrix reads back as it was set: the volume of 0.5 is not multiplied into it.
            EXPECT_EQ(read, second);
            // Destroyed while heard: it glides out into the next quantum.
            v->destroy();
            // Takes up the 256 frames of the glide out, which would otherwise sound into the exact
            // comparison of the next layout.
            rig.render(Quantum);
        }
    }
}

TEST(VoiceEngine, ParametersSetFromAnotherThreadWhileMixingArrive)
{
    // A host thread changes volume, ratio and matrix while the mixer renders
    // on this one: the last values set are the ones heard at the end.
    OfflineEngine rig(48000);
    const auto pcm = sine16(1000, 48000, 4800, 2);
    SourceVoice* v = rig.voice(pcm16(2, 48000));
    VoiceBuffer b = bufferOf(pcm);
    // The loop keeps the voice sounding however long the other thread takes. The buffer holds 4800
    // frames, 100 whole periods of the tone, so the loop has no jump at its seam.
    b.loopCount = VoiceLoopInfinite;
    v->submitSourceBuffer(b);
    v->start();
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 2000; ++i) {
            v->setVolume(float(i % 7) / 7.0f);
            v->setFrequencyRatio(1.0f + float(i % 5) / 10.0f);
            const float matrix[4] = {1.0f, 0.0f, 0.0f, float(i % 3) / 3.0f};
            v->setOutputMatrix(rig.master, 2, 2, matrix);
            // Each volume set in this loop is at most 6/7 and the initial one is 1, so a reading
            // above 1 would be a value nobody set.
            EXPECT_LE(v->getVolume(), 1.0f);
        }
        v->setVolume(0.5f);
        v->setFrequencyRatio(1.0f);
        const float swap[4] = {0.0f, 1.0f, 1.0f, 0.0f};
        v->setOutputMatrix(rig.master, 2, 2, swap);
        // Raised after the last setters have returned, so once the rendering loop sees it, the
        // final values are in place.
        done = true;
    });
    while (!done) rig.render(480);
    host.join();
    // Two quanta are thrown away, so that glides towards the final values are not measured.
    rig.render(960);
    const auto out = rig.render(4800);
    // A tone of amplitude 0.5 at volume 0.5 has an RMS of 0.25 / sqrt(2), about 0.177. The
    // frequency below must be back at 1000 Hz, which shows that the last ratio arrived as well.
    EXPECT_NEAR(AudioProbe::rms(AudioProbe::channel(out, 2, 0)), 0.5 * 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(AudioProbe::frequency(AudioProbe::channel(out, 2, 0), 48000.0), 1000.0, 1.0);
    EXPECT_EQ(v->getVolume(), 0.5f);
    float matrix[4];
    v->getOutputMatrix(2, matrix);
    EXPECT_EQ(matrix[1], 1.0f);
    v->destroy();
}

TEST(VoiceEngine, NonFiniteValuesAreRefusedAndChangeNothing)
{
    OfflineEngine rig(48000);
    SourceVoice* v = rig.voice(pcm16(1, 48000));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        EXPECT_EQ(v->setVolume(bad), AudioStatus::InvalidArgument);
        EXPECT_EQ(v->setFrequencyRatio(bad), AudioStatus::InvalidArgument);
        // One bad entry is enough to refuse the whole matrix; the good one beside it must not be
        // taken over either.
        const float matrix[2] = {1.0f, bad};
        EXPECT_EQ(v->setOutputMatrix(rig.master, 1, 2, matrix), AudioStatus::InvalidArgument);
    }
    // Nor does a matrix for more speakers than the mixer has (at most eight).
    const std::vector<float> nine(9, 1.0f);
    EXPECT_EQ(v->setOutputMatrix(rig.master, 1, 9, nine.data()), AudioStatus::InvalidArgument);
    // Nothing valid was set before, so the expected values are the defaults: volume 1, ratio 1 and
    // mono at full level on both speakers.
    EXPECT_EQ(v->getVolume(), 1.0f);
    EXPECT_EQ(v->getFrequencyRatio(), 1.0f);
    float matrix[2];
    v->getOutputMatrix(2, matrix);
    EXPECT_EQ(matrix[0], 1.0f);
    EXPECT_EQ(matrix[1], 1.0f);
    v->destroy();
}

// Out-of-range ratios are accepted and clamped, unlike the non-finite ones, so a caller learns the
// ratio in use from the getter and not from the status. With the limit of 2 given to this voice,
// 2.2 becomes 2, and zero or a negative ratio becomes the minimum.
TEST(VoiceEngine, FrequencyRatioIsLimitedNotRefused)
{
    OfflineEngine rig(48000);
    SourceVoice* v = rig.voice(pcm16(1, 48000), 2.0f);
    const struct {
        float asked, kept;
    } cases[] = {{1.5f, 1.5f}, {2.2f, 2.0f}, {100.0f, 2.0f}, {0.0f, Voice::MinFrequencyRatio},
        {-3.0f, Voice::MinFrequencyRatio}};
    for (const auto& c : cases) {
        EXPECT_EQ(v->setFrequencyRatio(c.asked), AudioStatus::Ok) << c.asked;
        EXPECT_EQ(v->getFrequencyRatio(), c.kept) << c.asked;
    }
    v->destroy();
}

TEST(VoiceEngine, BadFormatsAndRegionsAreRefused)
{
    OfflineEngine rig(48000);
    SourceVoice* v = nullptr;
    // Each entry breaks one rule: an integer width of 12 bits, floats of 16 bits, no channels,
    // nine channels, a rate that is too low and one that is too high.
    const PcmFormat badFormats[] = {
        {SampleKind::Integer, 2, 12, 44100},
        {SampleKind::Float, 2, 16, 44100},
        {SampleKind::Integer, 0, 16, 44100},
        {SampleKind::Integer, 9, 16, 44100},
        {SampleKind::Integer, 2, 16, 500},
        {SampleKind::Integer, 2, 16, 400000},
    };
    for (const PcmFormat& f : badFormats)
        EXPECT_EQ(rig.engine->createSourceVoice(&v, f), AudioStatus::InvalidArgument) << f.bitsPerSample;
    // The format is valid here, so the refusal comes from the last argument alone.
    EXPECT_EQ(rig.engine->createSourceVoice(&v, pcm16(2, 44100), 0.0f), AudioStatus::InvalidArgument);

    const auto pcm = markerPcm(100, 1);
    v = rig.voice(pcm16(1, 48000));
    struct Region {
        uint32_t playBegin, playLength, loopBegin, loopLength, loopCount;
    };
    // Positions and lengths are in frames of a 100-frame buffer. The second entry is over by a
    // single frame, 50 + 51 = 101, and the fourth loop would end at 90 + 20 = 110.
    const Region bad[] = {
        {101, 0, 0, 0, 0}, // play starts past the data
        {50, 51, 0, 0, 0}, // play ends past the data
        {0, 0, 100, 0, 1}, // loop starts at the end
        {0, 0, 90, 20, 1}, // loop ends past the data
        {20, 10, 10, 5, 1}, // loop before the play region
        {0, 0, 10, 10, 256}, // loop count beyond infinite
    };
    for (const Region& r : bad) {
        VoiceBuffer b = bufferOf(pcm);
        b.playBegin = r.playBegin, b.playLength = r.playLength;
        b.loopBegin = r.loopBegin, b.loopLength = r.loopLength, b.loopCount = r.loopCount;
        EXPECT_EQ(v->submitSourceBuffer(b), AudioStatus::InvalidArgument)
            << r.playBegin << " " << r.loopBegin;
    }
    // A refused buffer must leave no trace in the queue.
    EXPECT_EQ(stateOf(v).buffersQueued, 0u);
    // An empty buffer is fine, and done at once.
    VoiceBuffer empty;
    EXPECT_EQ(v->submitSourceBuffer(empty), AudioStatus::Ok);
    // The voice was never started, so the empty buffer cannot have been played away; it does not
    // wait in the queue at all.
    EXPECT_EQ(stateOf(v).buffersQueued, 0u);
    v->destroy();
}

// Fixes the order of creation: the mastering voice comes first, there is one per engine, and a
// source voice asked for too early is refused with a status.
TEST(VoiceEngine, SourceVoicesNeedTheMasteringVoice)
{
    std::unique_ptr<VoiceEngine> engine;
    ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Offline, 48000, 2}), AudioStatus::Ok);
    SourceVoice* v = nullptr;
    EXPECT_EQ(engine->createSourceVoice(&v, pcm16(2, 48000)), AudioStatus::InvalidCall);
    MasteringVoice* master = nullptr;
    // Six channels do not fit the two-channel output. The failed attempt must not take the place
    // of the mastering voice, as the next call has to succeed.
    EXPECT_EQ(engine->createMasteringVoice(&master, 6), AudioStatus::InvalidArgument);
    ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
    MasteringVoice* second = nullptr;
    EXPECT_EQ(engine->createMasteringVoice(&second), AudioStatus::InvalidCall);
    EXPECT_EQ(master->getChannelCount(), 2u);
    EXPECT_EQ(master->getSampleRate(), 48000u);
    EXPECT_EQ(engine->createSourceVoice(&v, pcm16(2, 48000)), AudioStatus::Ok);
    // A voice left alive goes with its engine.
    master->destroy();
}

// The derived fields follow from the format: six channels of 4-byte floats make a block of 24
// bytes, and 32000 of those a second make 768000 bytes. The mask has its six lowest bits set, one
// per channel.
TEST(VoiceEngine, DeviceDetailsDescribeTheOutput)
{
    OfflineEngine rig(32000, 6);
    DeviceDetails d;
    ASSERT_EQ(rig.engine->getDeviceDetails(d), AudioStatus::Ok);
    EXPECT_EQ(d.channels, 6);
    EXPECT_EQ(d.sampleRate, 32000u);
    EXPECT_EQ(d.channelMask, 0x3Fu);
    EXPECT_EQ(d.bitsPerSample, 32);
    EXPECT_EQ(d.blockAlign, 24);
    EXPECT_EQ(d.avgBytesPerSec, 32000u * 24u);
    EXPECT_FALSE(d.displayName.empty());
    EXPECT_EQ(rig.master->getChannelMask(), 0x3Fu);
}

TEST(VoiceEngine, InjectedFailuresReturnTheirStatusOnce)
{
    OfflineEngine rig(48000);
    // The cast turns this into a negative 32-bit number, so the test also shows that an injected
    // status comes back unchanged.
    const AudioResult status = int32_t(0x88000123u);
    SourceVoice* v = rig.voice(pcm16(1, 48000));
    const auto pcm = markerPcm(10, 1);
    // The order of the entries matters: Stop comes after Start, and the check for a stopped voice
    // after the loop relies on that.
    const struct {
        AudioOperation op;
        std::function<AudioResult()> call;
    } calls[] = {
        {AudioOperation::SubmitBuffer, [&] { return v->submitSourceBuffer(bufferOf(pcm)); }},
        {AudioOperation::FlushBuffers, [&] { return v->flushSourceBuffers(); }},
        {AudioOperation::Start, [&] { return v->start(); }},
        {AudioOperation::Stop, [&] { return v->stop(); }},
        {AudioOperation::SetVolume, [&] { return v->setVolume(0.5f); }},
        {AudioOperation::SetFrequencyRatio, [&] { return v->setFrequencyRatio(0.5f); }},
        {AudioOperation::SetOutputMatrix,
            [&] {
                const float m[2] = {1, 1};
                return v->setOutputMatrix(rig.master, 1, 2, m);
            }},
        {AudioOperation::GetDeviceDetails,
            [&] {
                DeviceDetails d;
                return rig.engine->getDeviceDetails(d);
            }},
        {AudioOperation::CreateSourceVoice,
            [&] {
                SourceVoice* w = nullptr;
                const AudioResult r = rig.engine->createSourceVoice(&w, pcm16(1, 48000));
                // The second call really creates a voice, which has to be given back here; after
                // the injected failure the pointer is still null.
                if (w) w->destroy();
                return r;
            }},
    };
    for (const auto& c : calls) {
        // Armed for a single call: the first call must return the injected status, and the second,
        // with nothing changed in between, must succeed.
        AudioTestHooks::failNext(c.op, status);
        EXPECT_EQ(c.call(), status) << int(c.op);
        EXPECT_EQ(c.call(), AudioStatus::Ok) << int(c.op);
    }
    EXPECT_FALSE(v->isRunning()); // the failed start changed nothing, the later stop stopped
    std::unique_ptr<VoiceEngine> engine;
    AudioTestHooks::failNext(AudioOperation::CreateEngine, status);
    EXPECT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Offline}), status);
    // A failed creation leaves the caller's pointer empty, with no half-built engine in it.
    EXPECT_EQ(engine, nullptr);
    // Leaves no armed failure behind for tests that run later in the same process.
    AudioTestHooks::clearFailures();
    v->destroy();
}

// The sum of two voices is limited, not each voice alone: 0.9 + 0.9 = 1.8 becomes 1.0, while 0.3 +
// 0.3 = 0.6 is within range and passes unscaled.
TEST(VoiceEngine, OutputIsClippedNotWrapped)
{
    OfflineEngine rig(48000, 1);
    const std::vector<float> pcm = {0.9f, -0.9f, 0.3f};
    SourceVoice* a = rig.voice(pcmFloat(1, 48000));
    SourceVoice* b = rig.voice(pcmFloat(1, 48000));
    for (SourceVoice* v : {a, b}) {
        v->submitSourceBuffer(bufferOf(pcm));
        v->start();
    }
    const auto out = rig.render(3);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.6f);
    a->destroy();
    b->destroy();
}

// A NaN added to a mix would spoil the sum for all voices. Each damaged sample must count as zero
// instead, so the second voice is heard alone there at 0.5, and the good samples on either side
// still add up to 0.75.
TEST(VoiceEngine, DamagedFloatSamplesPlayAsSilence)
{
    OfflineEngine rig(48000, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> damaged = {0.25f, nan, std::numeric_limits<float>::infinity(), 0.25f};
    const std::vector<float> clean = {0.5f, 0.5f, 0.5f, 0.5f};
    SourceVoice* a = rig.voice(pcmFloat(1, 48000));
    SourceVoice* b = rig.voice(pcmFloat(1, 48000));
    a->submitSourceBuffer(bufferOf(damaged));
    b->submitSourceBuffer(bufferOf(clean));
    a->start();
    b->start();
    const auto out = rig.render(4);
    EXPECT_EQ(out, (std::vector<float>{0.75f, 0.5f, 0.5f, 0.75f}));
    a->destroy();
    b->destroy();
}

TEST(VoiceEngine, AGameMixIsTheSumOfItsParts)
{
    // Music, a looping ambience and two effects at their own volumes and
    // ratios, panned, started at different times: rendered together and
    // one by one, the mix equals the sum of the parts.
    const auto music = sine16(220.0, 44100, 30000, 2, 0.3);
    const auto ambience = sineFloat(330.0, 22050, 4000, 1, 0.2);
    const auto effect = sine16(1234.0, 48000, 9000, 1, 0.4);
    // The settings of one voice. An empty matrix means that the default map is left in place, and
    // the start is counted in quanta from the beginning of the render.
    struct Part {
        PcmFormat format;
        VoiceBuffer buffer;
        float volume, ratio;
        std::vector<float> matrix;
        uint32_t startQuantum;
    };
    VoiceBuffer looped = bufferOf(ambience);
    // The ambience has 4000 frames at 22050 Hz, which at a ratio of 1.3 last about 0.14 seconds;
    // the loop carries it through the 0.6 seconds rendered.
    looped.loopCount = VoiceLoopInfinite;
    const std::vector<Part> parts = {
        {pcm16(2, 44100), bufferOf(music), 0.8f, 1.0f, {}, 0},
        {pcmFloat(1, 22050), looped, 0.5f, 1.3f, {0.9f, 0.3f}, 2},
        {pcm16(1, 48000), bufferOf(effect), 1.0f, 1.0f, {0.2f, 1.0f}, 5},
        {pcm16(1, 48000), bufferOf(effect), 0.7f, 0.5f, {}, 11},
    };
    const uint32_t quantum = 480, quanta = 60;
    // Renders any selection of the parts in an engine of its own, so that each part runs on the
    // same schedule whether it is alone or in the mix.
    auto renderParts = [&](const std::vector<size_t>& which) {
        OfflineEngine rig(48000);
        std::vector<SourceVoice*> voices;
        for (size_t i : which) {
            SourceVoice* v = rig.voice(parts[i].format);
            v->submitSourceBuffer(parts[i].buffer);
            v->setVolume(parts[i].volume);
            v->setFrequencyRatio(parts[i].ratio);
            if (!parts[i].matrix.empty()) v->setOutputMatrix(rig.master, 1, 2, parts[i].matrix.data());
            voices.push_back(v);
        }
        std::vector<float> out;
        for (uint32_t q = 0; q < quanta; ++q) {
            // Here k counts the voices of this render and `which[k]` is the part behind it; the
            // two differ when a part is rendered alone.
            for (size_t k = 0; k < which.size(); ++k)
                if (parts[which[k]].startQuantum == q) voices[k]->start();
            // Rendering one quantum at a time puts each start exactly on a quantum border, at the
            // same frame in every run.
            const auto block = rig.render(quantum);
            out.insert(out.end(), block.begin(), block.end());
        }
        for (SourceVoice* v : voices) v->destroy();
        return out;
    };
    const auto together = renderParts({0, 1, 2, 3});
    std::vector<float> sum(together.size(), 0.0f);
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto alone = renderParts({i});
        for (size_t s = 0; s < sum.size(); ++s) sum[s] += alone[s];
    }
    // Two silent renders would agree as well, so the mix must first be shown to contain sound.
    ASSERT_GT(AudioProbe::rms(together), 0.1);
    // The parts are added in another order and grouping here than in the mixer, so the last bits
    // may differ. The comparison also relies on the mix staying below the clipping limit, as
    // clipping would break the sum.
    for (size_t s = 0; s < sum.size(); ++s) ASSERT_NEAR(together[s], sum[s], 1e-6) << s;
}

// Writes a ramp that repeats after 1000 frames, with the right channel the negative of the left.
// The position carries on from one call to the next, so a block pulled twice or thrown away shows
// as a jump. It writes two samples per frame and so suits stereo voices only.
class CountingGenerator : public VoiceGenerator {
public:
    void generate(float* interleaved, uint32_t frames) override
    {
        for (uint32_t i = 0; i < frames; ++i) {
            interleaved[2 * i] = float(m_next % 1000) / 1000.0f;
            interleaved[2 * i + 1] = -float(m_next % 1000) / 1000.0f;
            ++m_next;
        }
        pulled += frames;
    }
    // Total frames asked for so far. It grows by whole requests, so it can run ahead of what a
    // render has returned.
    uint64_t pulled = 0;

private:
    uint64_t m_next = 0;
};

TEST(VoiceEngine, GeneratorVoicePlaysWhatItsGeneratorMakes)
{
    OfflineEngine rig(48000);
    CountingGenerator generator;
    GeneratorVoice* v = nullptr;
    ASSERT_EQ(rig.engine->createGeneratorVoice(&v, generator, 2, 48000), AudioStatus::Ok);
    rig.render(480);
    EXPECT_EQ(generator.pulled, 0u) << "a stopped voice is not pulled";
    // Set while the voice is still stopped, so the half level holds from the first frame and the
    // exact comparison needs no glide.
    v->setVolume(0.5f);
    v->start();
    // 1500 frames are three quanta and 60 frames of a fourth, so the mixer has by now made 1920.
    const auto out = rig.render(1500);
    for (size_t i = 0; i < 1500; ++i) {
        ASSERT_EQ(out[2 * i], 0.5f * float(i % 1000) / 1000.0f) << i;
        ASSERT_EQ(out[2 * i + 1], -0.5f * float(i % 1000) / 1000.0f) << i;
    }
    // A stop glides out over what the generator makes next, as a source
    // voice's does; then the generator is no longer pulled.
    v->stop();
    const auto glide = rig.render(960);
    // 4 * 480 - 1500 = 420 frames were mixed at full level before the stop and come out unchanged;
    // the glide starts after them.
    const uint32_t mixed = 420; // the rest of the quantum mixed before the stop
    for (size_t i = 0; i < 960; ++i) {
        const float full = 0.5f * float((1500 + i) % 1000) / 1000.0f;
        if (i < mixed) {
            ASSERT_EQ(glide[2 * i], full) << i;
        } else {
            ASSERT_LE(std::fabs(glide[2 * i]), full) << i;
        }
    }
    // Frame 430 is early in the glide and must still sound, which rules out a hard cut. Frame 720
    // is 300 frames in, past the 256 of the glide, and must be silent although the ramp itself is
    // not at zero there.
    EXPECT_GT(std::fabs(glide[2 * (mixed + 10)]), 0.0f);
    EXPECT_EQ(glide[2 * (mixed + 300)], 0.0f);
    const uint64_t pulled = generator.pulled;
    rig.render(960);
    EXPECT_EQ(generator.pulled, pulled);
    v->destroy();
}

// Fills the whole block with full-scale samples before it throws, so that any of them reaching the
// mix would be plainly heard. It writes one sample per frame, for a mono voice.
class ThrowingGenerator : public VoiceGenerator {
public:
    void generate(float* interleaved, uint32_t frames) override
    {
        for (uint32_t i = 0; i < frames; ++i) interleaved[i] = 1.0f;
        throw std::runtime_error("synth failed");
    }
};

TEST(VoiceEngine, AFailingGeneratorGoesSilentAndTheMixGoesOn)
{
    OfflineEngine rig(48000, 1);
    ThrowingGenerator broken;
    GeneratorVoice* g = nullptr;
    ASSERT_EQ(rig.engine->createGeneratorVoice(&g, broken, 1, 48000), AudioStatus::Ok);
    const std::vector<float> pcm(960, 0.25f);
    SourceVoice* v = rig.voice(pcmFloat(1, 48000));
    v->submitSourceBuffer(bufferOf(pcm));
    g->start();
    v->start();
    // The exception must not leave the render call, and the block of the failed generator must be
    // dropped whole: the sound beside it stays at exactly 0.25.
    const auto out = rig.render(960);
    for (float s : out) ASSERT_EQ(s, 0.25f);
    g->destroy();
    v->destroy();
}

TEST(VoiceEngine, OfflineRenderingNeedsTheOfflineOutput)
{
    std::unique_ptr<VoiceEngine> engine;
    ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Null, 48000, 2}), AudioStatus::Ok);
    // Room for one stereo frame, which is what the call below asks for.
    float out[2];
    EXPECT_EQ(engine->renderOffline(out, 1), AudioStatus::InvalidCall);
}

TEST(VoiceEngine, ThePreferredOutputIsOpenedAndRenderedAtItsFormat)
{
    AudioTestHooks::setOutputPreference(OutputRequest{OutputKind::Offline, 24000, 1});
    std::unique_ptr<VoiceEngine> engine;
    ASSERT_EQ(VoiceEngine::create(engine), AudioStatus::Ok);
    // The preference has done its work once the engine exists. Left in place, it would also decide
    // the output of later engines created without a request.
    AudioTestHooks::clearOutputPreference();
    EXPECT_EQ(engine->getOutputKind(), OutputKind::Offline);
    MasteringVoice* master = nullptr;
    engine->createMasteringVoice(&master);
    EXPECT_EQ(master->getSampleRate(), 24000u);
    SourceVoice* v = nullptr;
    engine->createSourceVoice(&v, pcmFloat(1, 24000));
    const std::vector<float> pcm = {0.5f, -0.5f};
    v->submitSourceBuffer(bufferOf(pcm));
    v->start();
    float out[2];
    // Two mono frames at the engine's own rate, so the output must equal the source exactly.
    ASSERT_EQ(engine->renderOffline(out, 2), AudioStatus::Ok);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], -0.5f);
    v->destroy();
    master->destroy();
}

// Stopping the engine freezes the whole mix, unlike stopping a voice: there is no glide, and the
// voice does not move on under the silence.
TEST(VoiceEngine, AStoppedOfflineOutputRendersSilenceAndTheMixWaits)
{
    OfflineEngine rig(48000, 1);
    SourceVoice* v = rig.voice(pcmFloat(1, 48000));
    const std::vector<float> pcm = {0.25f, 0.5f};
    v->submitSourceBuffer(bufferOf(pcm));
    v->start();
    rig.engine->stopEngine();
    for (float s : rig.render(2)) EXPECT_EQ(s, 0.0f);
    ASSERT_EQ(rig.engine->startEngine(), AudioStatus::Ok);
    // The two frames rendered while stopped used up nothing, so the buffer is now heard from its
    // first sample and at full level.
    EXPECT_EQ(rig.render(2), pcm);
    v->destroy();
}

} // namespace
