// Host calls while the mixer is busy: a synthesizer that is slow to render
// must hold up neither the calls on its own voice nor those on any other.

#include "AudioTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Nerova::Sys;
using namespace AudioTestRig;

namespace {

// A generator whose first call blocks inside generate() until released, the
// way a synthesizer stalls on a heavy block. It plays a constant level, the
// one set when the call began.
class StallingGenerator final : public VoiceGenerator {
public:
    explicit StallingGenerator(float level = 0.25f) : m_level(level) { }
    void generate(float* interleaved, uint32_t frames) override
    {
        const float level = m_level;
        if (!m_stalled.exchange(true)) {
            m_inside.set_value();
            m_release.get_future().wait();
        }
        for (uint32_t i = 0; i < frames; ++i) interleaved[i] = level;
    }
    void waitUntilInside() { m_inside.get_future().wait(); }
    void release() { m_release.set_value(); }
    void setLevel(float level) { m_level = level; }

private:
    std::atomic<float> m_level;
    std::atomic<bool> m_stalled{false};
    std::promise<void> m_inside;
    std::promise<void> m_release;
};

TEST(VoiceHostCalls, AStalledSynthesizerHoldsUpNoHostCall)
{
    OfflineEngine rig(48000, 1);
    StallingGenerator stalling;
    GeneratorVoice* synth = nullptr;
    ASSERT_EQ(rig.engine->createGeneratorVoice(&synth, stalling, 1, 48000), AudioStatus::Ok);
    const std::vector<float> pcm(48000, 0.5f);
    SourceVoice* sound = rig.voice(pcmFloat(1, 48000));
    sound->submitSourceBuffer(bufferOf(pcm));
    sound->start();
    rig.render(480);
    synth->start();

    std::thread mixing([&] { rig.render(480); });
    stalling.waitUntilInside();
    // Every call a host makes on a voice, on the stalled one and on another,
    // and a sound made and dropped meanwhile: all done while the
    // synthesizer is still inside generate().
    auto calls = std::async(std::launch::async, [&] {
        for (Voice* v : {static_cast<Voice*>(synth), static_cast<Voice*>(sound)}) {
            EXPECT_EQ(v->setVolume(0.5f), AudioStatus::Ok);
            EXPECT_EQ(v->setFrequencyRatio(1.0f), AudioStatus::Ok);
            EXPECT_EQ(v->stop(), AudioStatus::Ok);
            EXPECT_FALSE(v->isRunning());
            EXPECT_EQ(v->start(), AudioStatus::Ok);
            EXPECT_TRUE(v->isRunning());
            VoiceState state;
            v->getState(state);
            EXPECT_EQ(v->getVolume(), 0.5f);
        }
        EXPECT_EQ(sound->submitSourceBuffer(bufferOf(pcm)), AudioStatus::Ok);
        EXPECT_EQ(stateOf(sound).buffersQueued, 2u);
        EXPECT_EQ(sound->flushSourceBuffers(), AudioStatus::Ok);
        SourceVoice* passing = rig.voice(pcmFloat(1, 48000));
        ASSERT_NE(passing, nullptr);
        passing->destroy();
    });
    // Generous: only a call that waits for the release never returns.
    const bool returned = calls.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stalling.release();
    mixing.join();
    calls.get();
    ASSERT_TRUE(returned) << "a host call waited for the synthesizer";

    // Released, both play on at the volume set while it stalled.
    const auto out = rig.render(960);
    EXPECT_EQ(out.back(), 0.5f * 0.25f + 0.5f * 0.5f);
    synth->destroy();
    sound->destroy();
}

// A synthesizer stopped and started over while it renders the next quantum
// (a piece stopped and another played): what it was rendering belongs to
// before the flush, and none of it is heard.
TEST(VoiceHostCalls, AFlushWhileTheSynthesizerRendersLeavesNothingOfBeforeIt)
{
    OfflineEngine rig(48000, 1);
    StallingGenerator stalling(1.0f);
    GeneratorVoice* synth = nullptr;
    ASSERT_EQ(rig.engine->createGeneratorVoice(&synth, stalling, 1, 48000), AudioStatus::Ok);
    synth->start();
    std::vector<float> first;
    std::thread mixing([&] { first = rig.render(480); });
    stalling.waitUntilInside();
    synth->stop();
    synth->flush();
    stalling.setLevel(0.25f);
    synth->start();
    stalling.release();
    mixing.join();
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], 0.25f) << i;
    synth->destroy();
}

} // namespace
