// Voices made and destroyed while the mixer works: a destroyed voice is the
// mixer's to free, once, and nothing of it (its buffers, its generator) is
// read after destroy returns. Many voices reading data of their own mix
// exactly.

#include "AudioTestRig.h"

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Nerova::Sys;
using namespace AudioTestRig;

namespace {

constexpr float Level = 1.0f / 64.0f;
// What a voice's data turns into the moment its destroy returns: mixed, it
// would stand out far above the level of the voices still playing.
constexpr float Poison = 0.9f;

// A constant level until its voice is destroyed; a call after counts.
class LevelGenerator final : public VoiceGenerator {
public:
    void generate(float* interleaved, uint32_t frames) override
    {
        if (m_dead.load()) m_callsAfterDeath.fetch_add(1);
        std::fill(interleaved, interleaved + frames, m_dead.load() ? Poison : Level);
    }
    std::atomic<bool> m_dead{false};
    std::atomic<int> m_callsAfterDeath{0};
};

// Renders on a thread of its own, as fast as it can, and keeps the loudest
// sample it heard.
struct MixingThread {
    explicit MixingThread(VoiceEngine& engine) :
        thread([this, &engine] {
            std::vector<float> block(480 * 2);
            while (!stopping.load()) {
                engine.renderOffline(block.data(), 480);
                float peak = loudest.load();
                for (float sample : block) peak = std::max(peak, std::fabs(sample));
                loudest.store(peak);
                quanta.fetch_add(1);
            }
        })
    { }
    void stop()
    {
        stopping = true;
        thread.join();
    }
    std::atomic<bool> stopping{false};
    std::atomic<float> loudest{0.0f};
    std::atomic<int> quanta{0};
    std::thread thread;
};

TEST(VoiceRetire, AVoiceDestroyedWhileMixingIsFreedOnceAndNeverReadAfter)
{
    const uint32_t before = AudioTestHooks::liveVoices();
    {
        OfflineEngine rig(48000, 2);
        MixingThread mixing(*rig.engine);
        // Sources read in place (at the output's rate) and through the
        // resampler, and synthesizers, a few alive at a time, each destroyed
        // at another point of the quantum.
        struct Alive {
            Voice* voice;
            std::unique_ptr<std::vector<float>> data;
            std::unique_ptr<LevelGenerator> generator;
        };
        std::vector<Alive> alive;
        std::vector<std::unique_ptr<LevelGenerator>> deadGenerators;
        uint32_t seed = 11;
        for (int i = 0; i < 600; ++i) {
            Alive a{};
            if (i % 5 == 4) {
                a.generator = std::make_unique<LevelGenerator>();
                GeneratorVoice* g = nullptr;
                ASSERT_EQ(rig.engine->createGeneratorVoice(&g, *a.generator, 1, 48000), AudioStatus::Ok);
                a.voice = g;
            } else {
                a.data = std::make_unique<std::vector<float>>(4800, Level);
                SourceVoice* v = rig.voice(pcmFloat(1, i % 2 ? 44100 : 48000));
                VoiceBuffer b;
                b.audioData = a.data->data();
                b.audioBytes = uint32_t(a.data->size() * sizeof(float));
                b.loopCount = VoiceLoopInfinite;
                ASSERT_EQ(v->submitSourceBuffer(b), AudioStatus::Ok);
                a.voice = v;
            }
            ASSERT_EQ(a.voice->start(), AudioStatus::Ok);
            alive.push_back(std::move(a));
            if (alive.size() < 6) continue;
            // Mostly one destroy per quantum, sometimes several.
            if (i % 4 != 0) {
                const int seen = mixing.quanta.load();
                while (mixing.quanta.load() == seen) std::this_thread::yield();
            }
            seed = seed * 1664525u + 1013904223u;
            Alive& dying = alive[seed % alive.size()];
            for (uint32_t spin = seed % 20000; spin > 0; --spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            dying.voice->destroy();
            // The caller's memory may change and go the moment destroy
            // returns.
            if (dying.data) {
                std::fill(dying.data->begin(), dying.data->end(), Poison);
                dying.data.reset();
            } else {
                dying.generator->m_dead = true;
                deadGenerators.push_back(std::move(dying.generator));
            }
            std::swap(dying, alive.back());
            alive.pop_back();
        }
        mixing.stop();
        EXPECT_GT(mixing.quanta.load(), 0);
        // Six voices at the level, and the glides out of those destroyed
        // since the last quantum: far below the poison.
        EXPECT_LT(mixing.loudest.load(), 0.5f);
        for (const auto& g : deadGenerators) EXPECT_EQ(g->m_callsAfterDeath.load(), 0);

        for (Alive& a : alive) a.voice->destroy();
        // One more quantum frees whatever the mixer still held.
        rig.render(480);
        EXPECT_EQ(AudioTestHooks::liveVoices(), before);
    }
    EXPECT_EQ(AudioTestHooks::liveVoices(), before);
}

// How a voice may go: made and destroyed with no quantum in between, heard
// and destroyed between quanta, or destroyed while the engine is stopped.
struct RetireCase {
    const char* name;
    bool started;
    bool heard;
    bool engineStopped;
};

TEST(VoiceRetire, EveryDestroyedVoiceIsFreedByTheNextQuantumOrAtOnceWhenTheMixerRests)
{
    const RetireCase cases[] = {
        {"never started", false, false, false},
        {"started, never mixed", true, false, false},
        {"heard, then destroyed", true, true, false},
        {"heard, destroyed with the engine stopped", true, true, true},
    };
    for (const RetireCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = AudioTestHooks::liveVoices();
        OfflineEngine rig(48000, 2);
        const std::vector<float> data(4800, 0.5f);
        SourceVoice* v = rig.voice(pcmFloat(1, 48000));
        ASSERT_EQ(AudioTestHooks::liveVoices(), before + 1);
        VoiceBuffer b;
        b.audioData = data.data();
        b.audioBytes = uint32_t(data.size() * sizeof(float));
        v->submitSourceBuffer(b);
        if (c.started) v->start();
        if (c.heard) rig.render(480);
        if (c.engineStopped) rig.engine->stopEngine();
        v->destroy();
        if (!c.heard) {
            // Nothing to hear: freed at once, the mixer being idle.
            EXPECT_EQ(AudioTestHooks::liveVoices(), before);
        } else if (!c.engineStopped) {
            // Its glide out plays at the start of the next quantum; then it
            // is gone.
            const auto out = rig.render(480);
            EXPECT_GT(out[0], 0.45f);
            EXPECT_EQ(out[2 * 300], 0.0f);
            EXPECT_EQ(AudioTestHooks::liveVoices(), before);
        } else {
            // Kept until the engine runs again, or goes.
            ASSERT_EQ(rig.engine->startEngine(), AudioStatus::Ok);
            rig.render(480);
            EXPECT_EQ(AudioTestHooks::liveVoices(), before);
        }
    }
}

// How destroyed voices reach the mixer: one by one while it is not at work
// (never heard, each is freed by its own destroy), or all between two
// quanta (heard, each owes a glide out and waits for the mixer's next one).
struct TakeOutCase {
    const char* name;
    bool heard;
};

TEST(VoiceRetire, TakingDestroyedVoicesOutCostsEachVoiceNotTheWholeList)
{
    constexpr uint32_t Voices = 3000;
    // Any sum of up to Voices of these is exact in float.
    constexpr float Step = 1.0f / 4096.0f;
    const TakeOutCase cases[] = {{"one by one, never heard", false}, {"all at once, heard", true}};
    for (const TakeOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = AudioTestHooks::liveVoices();
        OfflineEngine rig(48000, 2);
        const std::vector<float> level(480, Step);
        std::vector<Voice*> voices;
        for (uint32_t i = 0; i < Voices; ++i) {
            SourceVoice* v = rig.voice(pcmFloat(1, 48000));
            VoiceBuffer b = bufferOf(level);
            b.loopCount = VoiceLoopInfinite;
            ASSERT_EQ(v->submitSourceBuffer(b), AudioStatus::Ok);
            ASSERT_EQ(v->start(), AudioStatus::Ok);
            voices.push_back(v);
        }
        if (c.heard) rig.render(480);
        // Every other voice, in a scattered order.
        std::vector<size_t> dying;
        for (size_t i = 0; i < Voices; i += 2) dying.push_back(i);
        std::shuffle(dying.begin(), dying.end(), std::mt19937(7));
        AudioTestHooks::resetMixerWork();
        for (size_t i : dying) {
            voices[i]->destroy();
            voices[i] = nullptr;
        }
        if (c.heard) {
            EXPECT_EQ(AudioTestHooks::liveVoices(), before + Voices);
            rig.render(480); // the glides out
        }
        EXPECT_EQ(AudioTestHooks::liveVoices(), before + Voices / 2);
        // A few steps per voice that goes: none for each voice that stays.
        EXPECT_LE(AudioTestHooks::mixerWork().listSteps, 3u * Voices);

        // Every voice that stays plays on, once.
        const auto out = rig.render(480);
        for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], Step * (Voices / 2)) << "sample " << k;

        for (Voice* v : voices)
            if (v) v->destroy();
        rig.render(480);
        EXPECT_EQ(AudioTestHooks::liveVoices(), before);
        EXPECT_LE(AudioTestHooks::mixerWork().listSteps, 6u * Voices);
    }
}

// Once the output has stopped for good (the engine is shutting down),
// nothing is heard any more: a voice stopped or destroyed while heard owes
// no glide out, and each is freed by its own destroy, on the offline output
// and on the null output alike.
TEST(VoiceRetire, AfterTheOutputClosesVoicesAreCutAndFreedAtOnce)
{
    for (OutputKind kind : {OutputKind::Offline, OutputKind::Null}) {
        SCOPED_TRACE(kind == OutputKind::Offline ? "offline" : "null");
        const uint32_t before = AudioTestHooks::liveVoices();
        std::unique_ptr<VoiceEngine> engine;
        ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{kind, 48000, 2}), AudioStatus::Ok);
        MasteringVoice* master = nullptr;
        ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
        const std::vector<float> level(4800, 0.25f);
        std::vector<SourceVoice*> voices;
        for (int i = 0; i < 100; ++i) {
            SourceVoice* v = nullptr;
            ASSERT_EQ(engine->createSourceVoice(&v, pcmFloat(1, 48000)), AudioStatus::Ok);
            VoiceBuffer b = bufferOf(level);
            b.loopCount = VoiceLoopInfinite;
            ASSERT_EQ(v->submitSourceBuffer(b), AudioStatus::Ok);
            ASSERT_EQ(v->start(), AudioStatus::Ok);
            voices.push_back(v);
        }
        // Heard: a stop or destroy now would glide out.
        if (kind == OutputKind::Offline) {
            std::vector<float> block(480 * 2);
            ASSERT_EQ(engine->renderOffline(block.data(), 480), AudioStatus::Ok);
        } else {
            for (int i = 0; i < 500 && engine->getRenderedFrames() < 2 * 480; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_GE(engine->getRenderedFrames(), 2u * 480);
        }
        AudioTestHooks::resetMixerWork();
        engine->closeOutput();
        // As a player lets go: half stopped first, half destroyed playing.
        for (size_t i = 0; i < voices.size(); ++i) {
            if (i % 2) voices[i]->stop();
            voices[i]->destroy();
        }
        EXPECT_EQ(AudioTestHooks::mixerWork().glidesRendered, 0u);
        // Each voice costs its own place in the list and nothing of the
        // others: the list is never walked to close the gaps again.
        EXPECT_EQ(AudioTestHooks::mixerWork().listSteps, voices.size());
        EXPECT_EQ(AudioTestHooks::liveVoices(), before);
        EXPECT_EQ(engine->startEngine(), AudioStatus::InvalidCall);
        master->destroy();
    }
}

// Each voice loops its own data from its own point, some ending inside a
// quantum: the mix is the exact sum of what each voice reads. Every sample
// is a multiple of 2^-15 small enough that the float sums are exact in any
// order.
TEST(VoiceRetire, ManyVoicesReadingTheirOwnDataMixExactly)
{
    constexpr int Voices = 300;
    constexpr uint32_t Frames = 480 * 7;
    OfflineEngine rig(48000, 2);
    std::vector<std::vector<int16_t>> data(Voices);
    std::vector<float> expected(size_t(Frames) * 2, 0.0f);
    for (int i = 0; i < Voices; ++i) {
        const uint32_t length = 500 + uint32_t(i) * 7;
        data[size_t(i)].resize(size_t(length) * 2);
        for (uint32_t f = 0; f < length; ++f)
            for (uint32_t c = 0; c < 2; ++c)
                data[size_t(i)][size_t(f) * 2 + c] =
                    int16_t(int((f * 13 + uint32_t(i) * 7 + c * 5) % 64) - 32);
        VoiceBuffer b;
        b.audioData = data[size_t(i)].data();
        b.audioBytes = uint32_t(data[size_t(i)].size() * 2);
        b.playBegin = uint32_t(i) % 97;
        const bool loops = i % 3 != 0;
        if (loops) {
            b.loopBegin = b.playBegin;
            b.loopCount = VoiceLoopInfinite;
        }
        SourceVoice* v = rig.voice(pcm16(2, 48000));
        ASSERT_EQ(v->submitSourceBuffer(b), AudioStatus::Ok);
        ASSERT_EQ(v->start(), AudioStatus::Ok);
        // Looping voices wrap to the start of the data; the others end.
        uint32_t position = b.playBegin;
        for (uint32_t f = 0; f < Frames; ++f) {
            if (position == length) {
                if (!loops) break;
                position = b.playBegin;
            }
            for (uint32_t c = 0; c < 2; ++c)
                expected[size_t(f) * 2 + c] += float(data[size_t(i)][size_t(position) * 2 + c]) / 32768.0f;
            ++position;
        }
    }
    const auto out = rig.render(Frames);
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], expected[k]) << "sample " << k;
}

} // namespace
