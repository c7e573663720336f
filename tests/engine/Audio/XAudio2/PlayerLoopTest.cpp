#include "OutputTestRig.h"

using namespace OutputTest;

namespace {

constexpr uint32_t Rate = 44100;
// A little over two streaming buffers (each one second of PCM).
constexpr uint32_t DataFrames = 100000;

struct LoopCase {
    const char* name;
    uint32_t begin;
    uint32_t length;
};

// Loop ranges in frames; Rate frames fill one streaming buffer.
const LoopCase LoopCases[] = {
    {"the whole data", 0, 0},
    {"at the start", 0, 30000},
    {"at the start, ending on a buffer boundary", 0, Rate},
    {"inside the first buffer", 10000, 20000},
    {"across buffers", 30000, 40000},
    {"starting on a buffer boundary", Rate, 30000},
    {"ending on a buffer boundary", 20000, 2 * Rate - 20000},
    {"from its begin to the end of the data", 30000, 0},
    {"ending exactly at the end of the data", 30000, DataFrames - 30000},
    {"reaching past the end of the data", 30000, DataFrames},
    // Nothing to loop from there: the whole data loops.
    {"starting at the end of the data", DataFrames, 500},
    {"starting past the end of the data", DataFrames + 7, 0},
    {"starting at the last frame a range can name", 0xFFFFFFFFu, 0xFFFFFFFFu},
};

// The frame of the data heard at output frame t: straight on up to the loop
// end, then round the loop region for ever.
// Where the loop wraps: its end, or the end of the data.
uint32_t loopEndOf(const LoopCase& c)
{
    if (c.begin >= DataFrames) return DataFrames;
    return c.length == 0 ? DataFrames
                         : uint32_t(std::min<uint64_t>(uint64_t(c.begin) + c.length, DataFrames));
}

uint32_t expectedFrame(const LoopCase& c, uint64_t t)
{
    const uint64_t end = loopEndOf(c);
    if (t < end) return uint32_t(t);
    const uint64_t begin = c.begin >= DataFrames ? 0 : c.begin;
    return uint32_t(begin + (t - begin) % (end - begin));
}

std::vector<float> renderLoop(Kind kind, const LoopCase& c, uint32_t unitBytes, size_t frames)
{
    OutputRig rig(Rate);
    RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(DataFrames, 2), 2, Rate, unitBytes));
    auto player = rig.player(kind, decoder.get());
    player->setLoopRange(c.begin, c.length);
    player->setLoopEnabled(true);
    player->play();
    auto out = rig.run(frames, {player.get()});
    EXPECT_TRUE(player->isPlaying());
    return out;
}

TEST(AudioPlayerLoop, EveryLoopRepeatsSeamlesslyAndBothPlayersAgree)
{
    // Several passes of every loop; the streaming player also with source
    // positions that are not PCM bytes (as compressed data has them).
    const size_t frames = Rate * 7;
    for (const LoopCase& c : LoopCases) {
        SCOPED_TRACE(c.name);
        const auto onMemory = renderLoop(Kind::OnMemory, c, 1, frames);
        const auto streamed = renderLoop(Kind::Streaming, c, 1, frames);
        const auto streamedByFrames = renderLoop(Kind::Streaming, c, 4, frames);
        ASSERT_EQ(onMemory.size(), streamed.size());
        for (size_t t = 0; t < frames; ++t) {
            const uint32_t f = expectedFrame(c, t);
            for (uint32_t ch = 0; ch < 2; ++ch) {
                ASSERT_EQ(onMemory[t * 2 + ch], markerLevel(f, ch)) << "on-memory, frame " << t;
                ASSERT_EQ(streamed[t * 2 + ch], markerLevel(f, ch)) << "streaming, frame " << t;
                ASSERT_EQ(streamedByFrames[t * 2 + ch], markerLevel(f, ch))
                    << "streaming by frames, frame " << t;
            }
        }
    }
}

TEST(AudioPlayerLoop, LoopSwitchedOnAfterTheLastBufferStillEnds)
{
    // The non-looping data has been handed to the voice when the loop is
    // switched on: nothing more will be played, so the player must end
    // rather than stay playing in silence.
    const uint32_t frames = Rate + Rate / 4;
    for (Kind kind : {Kind::OnMemory, Kind::Streaming}) {
        SCOPED_TRACE(nameOf(kind));
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(frames, 2), 2, Rate));
        auto player = rig.player(kind, decoder.get());
        player->play();
        auto out = rig.run(Rate + Rate / 8, {player.get()});
        player->setLoopEnabled(true);
        const auto rest = rig.run(Rate, {player.get()});
        out.insert(out.end(), rest.begin(), rest.end());
        for (size_t t = 0; t < out.size() / 2; ++t)
            ASSERT_EQ(out[t * 2], t < frames ? markerLevel(uint32_t(t), 0) : 0.0f) << "frame " << t;
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(player->polling());
    }
}

TEST(AudioPlayerLoop, StreamingLoopFollowsARangeChangedWhilePlaying)
{
    // The streaming player reads the loop at every refill: a loop switched
    // on during the first second wraps at the end of the data.
    OutputRig rig(Rate);
    RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(DataFrames, 2), 2, Rate));
    auto player = rig.player(Kind::Streaming, decoder.get());
    player->play();
    auto out = rig.run(Rate / 2, {player.get()});
    player->setLoopRange(50000, 0);
    player->setLoopEnabled(true);
    const auto rest = rig.run(Rate * 4, {player.get()});
    out.insert(out.end(), rest.begin(), rest.end());
    const LoopCase c{"", 50000, 0};
    for (size_t t = 0; t < out.size() / 2; ++t)
        ASSERT_EQ(out[t * 2], markerLevel(expectedFrame(c, t), 0)) << "frame " << t;
}

// 16-bit stereo PCM whose two channels name their frame together, so that
// every frame of a render says which frame of the data it is.
constexpr int FrameDigits = 30000;

std::vector<int16_t> namedFramesPcm(uint32_t frames)
{
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (uint32_t f = 0; f < frames; ++f) {
        pcm[size_t(f) * 2] = int16_t(f % FrameDigits + 1);
        pcm[size_t(f) * 2 + 1] = int16_t(f / FrameDigits + 1);
    }
    return pcm;
}

// The frame of the data heard at output frame t; -1 for silence.
long frameHeard(const std::vector<float>& out, size_t t)
{
    const long low = std::lround(out[t * 2] * 32768.0f) - 1;
    const long high = std::lround(out[t * 2 + 1] * 32768.0f) - 1;
    return low < 0 || high < 0 ? -1 : high * FrameDigits + low;
}

TEST(AudioPlayerLoop, StreamingLoopRangeChangedWhilePlayingLoopsTheNewRangeFromBeginToEnd)
{
    // The buffers already queued play out with the old loop; after them the
    // pass wraps at the new end to the new begin, never to the old begin.
    // Compressed data (positions that are not PCM bytes) finds the new
    // begin by decoding up to it.
    const struct {
        const char* name;
        LoopCase before;
        LoopCase after;
    } cases[] = {
        {"moved past the old loop", {"", 12345, 33333}, {"", 60000, 30000}},
        {"moved before the old loop", {"", 60000, 30000}, {"", 12345, 33333}},
        {"its end moved on", {"", 12345, 33333}, {"", 12345, 60000}},
        {"its begin moved back", {"", 30000, 20000}, {"", 5000, 45000}},
        {"inside the old loop", {"", 10000, 60000}, {"", 30000, 10000}},
        {"from a short loop to a short one", {"", 10000, 300}, {"", 50000, 4800}},
        {"from a short loop to a long one", {"", 20000, 199}, {"", 7000, 80000}},
        {"to the end of the data", {"", 12345, 33333}, {"", 40000, 0}},
    };
    const size_t changeAt = Rate + Rate / 3;
    for (const auto& c : cases) {
        for (uint32_t unitBytes : {1u, 4u}) {
            SCOPED_TRACE(
                std::string(c.name) + (unitBytes == 1 ? ", PCM positions" : ", compressed positions"));
            OutputRig rig(Rate);
            RefPtr<TestDecoder> decoder(new TestDecoder(namedFramesPcm(DataFrames), 2, Rate, unitBytes));
            auto player = rig.player(Kind::Streaming, decoder.get());
            player->setLoopRange(c.before.begin, c.before.length);
            player->setLoopEnabled(true);
            player->play();
            auto out = rig.run(changeAt, {player.get()});
            const size_t changed = out.size() / 2;
            player->setLoopRange(c.after.begin, c.after.length);
            const auto rest = rig.run(Rate * 8, {player.get()});
            out.insert(out.end(), rest.begin(), rest.end());

            for (size_t t = 0; t < changed; ++t)
                ASSERT_EQ(frameHeard(out, t), long(expectedFrame(c.before, t))) << "frame " << t;
            const uint32_t oldEnd = loopEndOf(c.before);
            // Straight on, or round the old loop, until the first other jump.
            size_t wrap = changed;
            for (; wrap < out.size() / 2; ++wrap) {
                const long previous = frameHeard(out, wrap - 1);
                const long now = frameHeard(out, wrap);
                const bool oldWrap = previous == long(oldEnd) - 1 && now == long(c.before.begin);
                if (now != previous + 1 && !oldWrap) break;
            }
            ASSERT_LT(wrap, out.size() / 2) << "never wrapped to the new range";
            ASSERT_EQ(frameHeard(out, wrap), long(c.after.begin))
                << "the first wrap after the change, at " << wrap;
            const uint32_t newLength = loopEndOf(c.after) - c.after.begin;
            ASSERT_GE(out.size() / 2, wrap + 2 * newLength) << "two whole passes of the new loop";
            for (size_t t = wrap; t < out.size() / 2; ++t)
                ASSERT_EQ(frameHeard(out, t), long(c.after.begin + (t - wrap) % newLength)) << "frame " << t;
        }
    }
}

TEST(AudioPlayerLoop, OnMemoryLoopRangeChangedWhilePlayingAppliesFromTheNextPlay)
{
    OutputRig rig(Rate);
    RefPtr<TestDecoder> decoder(new TestDecoder(namedFramesPcm(DataFrames), 2, Rate));
    auto player = rig.player(Kind::OnMemory, decoder.get());
    const LoopCase before{"", 12345, 33333};
    const LoopCase after{"", 60000, 30000};
    player->setLoopRange(before.begin, before.length);
    player->setLoopEnabled(true);
    player->play();
    const auto playing = rig.run(Rate * 3, {player.get()});
    player->setLoopRange(after.begin, after.length);
    // Partly rendered before the change: the same loop still plays.
    const auto changed = rig.run(Rate * 2, {player.get()});
    player->play();
    const auto replayed = rig.run(Rate * 3, {player.get()});
    for (size_t t = 0; t < playing.size() / 2; ++t)
        ASSERT_EQ(frameHeard(playing, t), long(expectedFrame(before, t))) << "frame " << t;
    for (size_t t = 0; t < changed.size() / 2; ++t)
        ASSERT_EQ(frameHeard(changed, t), long(expectedFrame(before, t + playing.size() / 2)))
            << "frame " << t;
    // The new play glides the old voice out over its first frames.
    constexpr size_t GlideFrames = 256;
    for (size_t t = GlideFrames; t < replayed.size() / 2; ++t)
        ASSERT_EQ(frameHeard(replayed, t), long(expectedFrame(after, t))) << "frame " << t;
}

TEST(AudioPlayerLoop, StreamingRestartsAndSharedDecodersKeepTheirReadsApart)
{
    // The next read of a streaming player is decoded ahead while the
    // current buffer plays. A restart drops it, and two players over one
    // decoder each get their own reads: every frame is still the right one.
    OutputRig rig(Rate);
    RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(DataFrames, 2), 2, Rate));
    auto first = rig.player(Kind::Streaming, decoder.get());
    auto second = rig.player(Kind::Streaming, decoder.get());
    // Half level each, so that the sum never clips and stays exact.
    first->setVolume(0.5f);
    second->setVolume(0.5f);
    first->setLoopEnabled(true);
    first->play();
    rig.run(Rate / 4, {first.get()});
    for (int restart = 0; restart < 3; ++restart) {
        first->play();
    }
    second->play();
    const uint32_t frames = Rate * 3;
    const auto mixed = rig.run(frames, {first.get(), second.get()});
    const LoopCase whole{"", 0, 0};
    // The pass the restarts cut short glides out over the first frames.
    constexpr size_t GlideFrames = 256;
    for (size_t t = GlideFrames; t < frames; ++t) {
        // Both start together at frame 0: the looping one wraps at the end
        // of the data, the other ends there.
        const float expected = 0.5f *
            (markerLevel(expectedFrame(whole, t), 0) + (t < DataFrames ? markerLevel(uint32_t(t), 0) : 0.0f));
        ASSERT_FLOAT_EQ(mixed[t * 2], expected) << "frame " << t;
    }
}

} // namespace
