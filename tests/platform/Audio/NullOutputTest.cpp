#include "AudioTestRig.h"

#include <NerovaSys/Audio/DevicePresence.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace Nerova::Sys;
using namespace AudioTestRig;

namespace {

TEST(NullOutput, PlaysAtRealTimePace)
{
    // A behaviour check, not a timing benchmark: a one-second buffer must end
    // after about a second, neither at once nor never.
    std::unique_ptr<VoiceEngine> engine;
    ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Null, 48000, 2}), AudioStatus::Ok);
    ASSERT_EQ(engine->getOutputKind(), OutputKind::Null);
    MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
    SourceVoice* v = nullptr;
    ASSERT_EQ(engine->createSourceVoice(&v, pcm16(2, 44100)), AudioStatus::Ok);
    const auto second = sine16(440, 44100, 44100, 2);
    v->submitSourceBuffer(bufferOf(second));

    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    v->start();
    while (stateOf(v).buffersQueued > 0 && Clock::now() - begin < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    EXPECT_GT(elapsed, 0.8);
    EXPECT_LT(elapsed, 2.5);
    EXPECT_GE(stateOf(v).samplesPlayed, 44100u - 441u);
    v->destroy();
    master->destroy();
}

TEST(NullOutput, AutomaticOutputAlwaysOpens)
{
    // With a sound device it plays there; without one (build machines) the
    // null output keeps time instead.
    std::unique_ptr<VoiceEngine> engine;
    ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{}), AudioStatus::Ok);
    EXPECT_TRUE(engine->getOutputKind() == OutputKind::Device || engine->getOutputKind() == OutputKind::Null);
    DeviceDetails d;
    ASSERT_EQ(engine->getDeviceDetails(d), AudioStatus::Ok);
    EXPECT_GE(d.channels, 1);
    EXPECT_LE(d.channels, 8);
    EXPECT_GT(d.sampleRate, 0u);
}

TEST(NullOutput, WithoutAnySoundDeviceTheNullOutputOpensQuietly)
{
    // Build machines and containers: no card, no sound server. Nothing is
    // asked of the sound libraries, so nothing of theirs reaches the
    // terminal, and the details say where the mix goes.
    if (DevicePresence::deviceMayExist()) GTEST_SKIP() << "this machine may have a sound device";
    char path[] = "/tmp/nerova-stderr-XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(capture, 2);
    std::unique_ptr<VoiceEngine> engine;
    const AudioResult result = VoiceEngine::create(engine, OutputRequest{});
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    std::ifstream in(path);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    ASSERT_EQ(result, AudioStatus::Ok);
    EXPECT_EQ(engine->getOutputKind(), OutputKind::Null);
    EXPECT_EQ(printed, "");
    DeviceDetails d;
    ASSERT_EQ(engine->getDeviceDetails(d), AudioStatus::Ok);
    EXPECT_EQ(d.deviceId, "null");
    EXPECT_EQ(d.displayName, "No audio device (silent output)");
}

} // namespace

namespace {

TEST(NullOutput, VoicesCanBeDrivenFromManyThreadsWhileItMixes)
{
    // Host threads change voices while the output's thread mixes them: every
    // call takes its voice's lock briefly, create and destroy wait for the
    // mix.
    std::unique_ptr<VoiceEngine> engine;
    ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Null, 48000, 2}), AudioStatus::Ok);
    MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
    const auto pcm = sine16(300, 44100, 4410, 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                SourceVoice* v = nullptr;
                ASSERT_EQ(engine->createSourceVoice(&v, pcm16(2, 44100)), AudioStatus::Ok);
                VoiceBuffer b = bufferOf(pcm);
                b.loopCount = 3;
                v->submitSourceBuffer(b);
                v->start();
                for (int i = 0; i < 10; ++i) {
                    v->setVolume(0.1f * float(i));
                    v->setFrequencyRatio(0.5f + 0.1f * float(i + t));
                    const float m[4] = {1, 0, 0, 1};
                    v->setOutputMatrix(master, 2, 2, m);
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    if (i == 5) v->stop(), v->start();
                }
                stateOf(v);
                v->destroy();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_GT(engine->getRenderedFrames(), 0u);
    master->destroy();
}

} // namespace
