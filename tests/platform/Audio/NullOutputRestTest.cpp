#include "AudioTestRig.h"

#include "../../../platform/src/Audio/NullAudioOutput.h"

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

using namespace Nerova::Sys;
using namespace AudioTestRig;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t Rate = 48000;
constexpr uint32_t Block = Rate / 100;

// A renderer that has nothing to play until told, and counts the frames it
// is asked for.
class ScriptedRenderer final : public AudioRenderer {
public:
    void render(float* interleaved, uint32_t frames) override
    {
        std::fill(interleaved, interleaved + size_t(frames) * 2, 0.0f);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames += frames;
    }
    bool restUntilWork(RenderWaker* waker) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waker = nullptr;
        if (!waker || m_playing) return false;
        m_waker = waker;
        return true;
    }
    void play()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_playing = true;
        if (m_waker) std::exchange(m_waker, nullptr)->wake();
    }
    void quieten()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_playing = false;
    }
    uint64_t frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    bool resting() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waker != nullptr;
    }

private:
    mutable std::mutex m_mutex;
    bool m_playing = false;
    RenderWaker* m_waker = nullptr;
    uint64_t m_frames = 0;
};

template <typename Condition>
bool waitFor(Condition condition)
{
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (Clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A null output started on a scripted renderer, come to rest.
class NullOutputRest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(output.open(OutputRequest{OutputKind::Null, Rate, 2}), AudioStatus::Ok);
        ASSERT_EQ(output.start(renderer), AudioStatus::Ok);
        ASSERT_TRUE(waitFor([&] { return renderer.resting(); }));
    }

    ScriptedRenderer renderer;
    NullAudioOutput output;
};

TEST_F(NullOutputRest, NothingIsRenderedWhileTheRendererHasNothingToPlay)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(renderer.frames(), 0u);
    // Stopping a resting output ends its sleep, and the renderer holds no
    // waker of an output that is gone.
    output.stop();
    EXPECT_FALSE(renderer.resting());
}

TEST_F(NullOutputRest, AfterARestPlaybackStartsAtOnceWithoutMakingUpTheSilence)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Woken from another thread, as a voice started by the game would.
    const auto woken = Clock::now();
    std::thread([&] { renderer.play(); }).join();
    ASSERT_TRUE(waitFor([&] { return renderer.frames() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double played = secondsSince(woken);
    const uint64_t frames = renderer.frames();
    // A block at once, then real time: never the 300 ms slept through.
    EXPECT_LE(frames, uint64_t(played * Rate) + Block);
    EXPECT_GE(frames, uint64_t(0.1 * Rate));

    // Once there is nothing to play again it comes back to rest.
    renderer.quieten();
    ASSERT_TRUE(waitFor([&] { return renderer.resting(); }));
    const uint64_t rested = renderer.frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(renderer.frames(), rested);
    output.stop();
}

} // namespace

namespace {

// How a sound reaches an engine whose null output rests: started, then its
// data submitted, or the other way round.
struct RestWakeCase {
    const char* name;
    bool submitFirst;
};

TEST(NullOutput, RestsWhileNothingPlaysAndASoundStartedFromAnyThreadPlaysAtOnceAndEndsOnTime)
{
    const RestWakeCase cases[] = {{"submitted, then started", true}, {"started, then submitted", false}};
    for (const RestWakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VoiceEngine> engine;
        ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Null, 48000, 2}), AudioStatus::Ok);
        MasteringVoice* master = nullptr;
        ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
        SourceVoice* v = nullptr;
        ASSERT_EQ(engine->createSourceVoice(&v, pcm16(2, 48000)), AudioStatus::Ok);
        const auto quarter = sine16(440, 48000, 12000, 2);
        // A stopped voice with data, or a started one without, has nothing
        // to give: the output renders nothing (a voice just started takes
        // one quantum to find its queue empty).
        if (c.submitFirst)
            v->submitSourceBuffer(bufferOf(quarter));
        else
            v->start();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const uint64_t idle = engine->getRenderedFrames();
        EXPECT_LE(idle, c.submitFirst ? 0u : engine->getQuantumFrames());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(engine->getRenderedFrames(), idle);

        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        std::thread([&] {
            if (c.submitFirst)
                v->start();
            else
                v->submitSourceBuffer(bufferOf(quarter));
        }).join();
        while (stateOf(v).buffersQueued > 0 && Clock::now() - begin < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        // The quarter second plays from the wake, at real-time pace.
        EXPECT_GT(elapsed, 0.2);
        EXPECT_LT(elapsed, 1.5);
        EXPECT_EQ(stateOf(v).samplesPlayed, 12000u);

        // Played out, the output rests again: the count of rendered frames
        // stops, a little past the sound's end.
        uint64_t before = engine->getRenderedFrames();
        for (int tries = 0; tries < 50; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            const uint64_t now = engine->getRenderedFrames();
            if (now == before) break;
            before = now;
        }
        EXPECT_EQ(engine->getRenderedFrames(), before);
        EXPECT_GE(before, 12000u);
        EXPECT_LT(before, 12000u + 48000u / 2);
        v->destroy();
        master->destroy();
    }
}

// Thousands of voices that have played to their end wait for their owners
// to let go of them: whether the output may rest is asked of the voices
// that may still play, not of those.
TEST(NullOutput, TheRestCheckAsksOnlyTheVoicesThatMayPlay)
{
    constexpr int Ended = 1500;
    std::unique_ptr<VoiceEngine> engine;
    ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Null, 48000, 2}), AudioStatus::Ok);
    MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
    const auto blip = sine16(440, 48000, 100, 1);
    std::vector<SourceVoice*> voices;
    for (int i = 0; i < Ended; ++i) {
        SourceVoice* v = nullptr;
        ASSERT_EQ(engine->createSourceVoice(&v, pcm16(1, 48000)), AudioStatus::Ok);
        ASSERT_EQ(v->submitSourceBuffer(bufferOf(blip)), AudioStatus::Ok);
        ASSERT_EQ(v->start(), AudioStatus::Ok);
        voices.push_back(v);
    }
    // Waits until the rendered frames stop: the output rests.
    auto untilResting = [&] {
        uint64_t seen = engine->getRenderedFrames();
        for (int tries = 0; tries < 100; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            const uint64_t now = engine->getRenderedFrames();
            if (now == seen) return true;
            seen = now;
        }
        return false;
    };
    ASSERT_TRUE(untilResting());
    for (SourceVoice* v : voices) ASSERT_EQ(stateOf(v).buffersQueued, 0u);

    // One more voice, made last: every check while it plays finds it after
    // all the others.
    AudioTestHooks::resetMixerWork();
    SourceVoice* playing = nullptr;
    ASSERT_EQ(engine->createSourceVoice(&playing, pcm16(1, 48000)), AudioStatus::Ok);
    const auto tone = sine16(440, 48000, 4800, 1);
    ASSERT_EQ(playing->submitSourceBuffer(bufferOf(tone)), AudioStatus::Ok);
    ASSERT_EQ(playing->start(), AudioStatus::Ok);
    ASSERT_TRUE(untilResting());
    EXPECT_EQ(stateOf(playing).samplesPlayed, 4800u);
    const AudioTestHooks::MixerWork work = AudioTestHooks::mixerWork();
    EXPECT_GT(work.restChecks, 0u);
    // The one that plays, at most once per check.
    EXPECT_LE(work.voicesAsked, work.restChecks);

    playing->destroy();
    for (SourceVoice* v : voices) v->destroy();
    master->destroy();
}

} // namespace
