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
};

// The frame of the data heard at output frame t: straight on up to the loop
// end, then round the loop region for ever.
uint32_t expectedFrame(const LoopCase& c, uint64_t t)
{
    const uint64_t end =
        c.length == 0 ? DataFrames : std::min<uint64_t>(uint64_t(c.begin) + c.length, DataFrames);
    if (t < end) return uint32_t(t);
    return uint32_t(c.begin + (t - c.begin) % (end - c.begin));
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
