// The sound device's output, run for real through SDL's disk driver, which
// writes what a device would play into a file at the device's pace.
#include "support/AudioProbe.h"
#include "AudioTestRig.h"
#include "support/EnvironmentScope.h"

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace Nerova::Sys;
using namespace AudioTestRig;
using Nerova::Fixtures::EnvironmentScope;

namespace {

using Clock = std::chrono::steady_clock;

class DiskDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nerova-sdl-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_capture = m_folder + "/device.raw";
        m_driver.emplace("SDL_AUDIODRIVER", "disk");
        m_file.emplace("SDL_DISKAUDIOFILE", m_capture);
    }
    void TearDown() override
    {
        AudioTestHooks::setDeviceLost(false);
        m_file.reset();
        m_driver.reset();
        std::filesystem::remove_all(m_folder);
    }

    std::unique_ptr<VoiceEngine> openDevice(uint32_t rate, uint32_t channels)
    {
        std::unique_ptr<VoiceEngine> engine;
        EXPECT_EQ(
            VoiceEngine::create(engine, OutputRequest{OutputKind::Device, rate, channels}), AudioStatus::Ok);
        return engine;
    }

    // Everything the device was handed, interleaved floats.
    std::vector<float> captured() const
    {
        std::ifstream in(m_capture, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

    std::string m_folder;
    std::string m_capture;
    std::optional<EnvironmentScope> m_driver;
    std::optional<EnvironmentScope> m_file;
};

// Waits, at most `limit`, until the voice has played all it was given.
double secondsUntilDone(SourceVoice* voice, std::chrono::duration<double> limit)
{
    const auto begin = Clock::now();
    while (stateOf(voice).buffersQueued > 0 && Clock::now() - begin < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

bool waitForPlayingKind(VoiceEngine& engine, OutputKind kind, std::chrono::duration<double> limit)
{
    const auto begin = Clock::now();
    while (engine.getPlayingOutputKind() != kind) {
        if (Clock::now() - begin > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Where the tone begins in a captured channel: its first sample that is not
// silence (the tones here start loud).
size_t toneStart(const std::vector<float>& channel)
{
    for (size_t i = 0; i < channel.size(); ++i)
        if (channel[i] != 0.0f) return i;
    return channel.size();
}

TEST_F(DiskDevice, ATonePlaysThroughTheDeviceWhole)
{
    // The device is asked for a format and plays exactly that: the tone's
    // samples reach it unchanged, at their level and pitch, with no gap.
    struct Case {
        uint32_t rate;
        uint32_t channels;
    };
    for (const Case c : {Case{48000, 2}, Case{44100, 1}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channel(s)");
        std::remove(m_capture.c_str());
        std::unique_ptr<VoiceEngine> engine = openDevice(c.rate, c.channels);
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->getOutputKind(), OutputKind::Device);
        DeviceDetails details;
        ASSERT_EQ(engine->getDeviceDetails(details), AudioStatus::Ok);
        EXPECT_EQ(details.deviceId, "sdl:disk");
        EXPECT_EQ(details.sampleRate, c.rate);
        EXPECT_EQ(details.channels, c.channels);
        MasteringVoice* master = nullptr;
        ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
        SourceVoice* v = nullptr;
        ASSERT_EQ(engine->createSourceVoice(&v, pcmFloat(1, c.rate)), AudioStatus::Ok);
        // A phase of a quarter turn: the very first sample is already loud.
        const uint32_t frames = c.rate * 3 / 10;
        std::vector<float> tone(frames);
        for (uint32_t i = 0; i < frames; ++i)
            tone[i] = float(0.5 * std::cos(2.0 * M_PI * 440.0 * i / c.rate));
        v->submitSourceBuffer(bufferOf(tone));
        v->start();
        EXPECT_LT(secondsUntilDone(v, std::chrono::seconds(5)), 5.0);
        // A little more, so that the tone's last block has been written.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        v->destroy();
        master->destroy();
        engine.reset();

        const std::vector<float> all = captured();
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            const std::vector<float> heard = AudioProbe::channel(all, c.channels, ch);
            const size_t start = toneStart(heard);
            ASSERT_GE(heard.size(), start + frames) << "the tone was cut short";
            const std::vector<float> played(
                heard.begin() + std::ptrdiff_t(start), heard.begin() + std::ptrdiff_t(start + frames));
            EXPECT_NEAR(AudioProbe::rms(played), 0.5 / std::sqrt(2.0), 0.002);
            EXPECT_NEAR(AudioProbe::frequency(played, c.rate), 440.0, 0.5);
            size_t differing = 0;
            for (uint32_t i = 0; i < frames; ++i) differing += played[i] != tone[i];
            EXPECT_EQ(differing, 0u) << "samples lost, repeated or changed on the way";
            for (size_t i = start + frames; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0.0f) << "frame " << i;
        }
    }
}

TEST_F(DiskDevice, ALostDeviceHandsTheMixToTheNullOutputAndTakesItBack)
{
    std::unique_ptr<VoiceEngine> engine = openDevice(48000, 2);
    ASSERT_TRUE(engine);
    MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
    SourceVoice* v = nullptr;
    ASSERT_EQ(engine->createSourceVoice(&v, pcmFloat(1, 48000)), AudioStatus::Ok);
    const std::vector<float> second = sineFloat(440, 48000, 48000, 1);
    v->submitSourceBuffer(bufferOf(second));
    v->start();
    EXPECT_EQ(engine->getPlayingOutputKind(), OutputKind::Device);

    // The device goes away a third of the way in: the one-second sound still
    // ends after about a second, neither at once nor never.
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    AudioTestHooks::setDeviceLost(true);
    EXPECT_TRUE(waitForPlayingKind(*engine, OutputKind::Null, std::chrono::seconds(1)));
    EXPECT_EQ(engine->getOutputKind(), OutputKind::Device);
    secondsUntilDone(v, std::chrono::seconds(5));
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    EXPECT_GT(elapsed, 0.8);
    EXPECT_LT(elapsed, 2.0);
    EXPECT_EQ(stateOf(v).samplesPlayed, 48000u);

    // The default device is there again: the mix goes back to it, and what
    // plays next reaches the device.
    AudioTestHooks::setDeviceLost(false);
    ASSERT_TRUE(waitForPlayingKind(*engine, OutputKind::Device, std::chrono::seconds(3)));
    std::vector<float> loud(4800, 0.75f);
    v->submitSourceBuffer(bufferOf(loud));
    secondsUntilDone(v, std::chrono::seconds(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    v->destroy();
    master->destroy();
    engine.reset();
    const std::vector<float> all = captured();
    size_t loudFrames = 0;
    for (size_t i = 0; i + 1 < all.size(); i += 2) loudFrames += all[i] == 0.75f && all[i + 1] == 0.75f;
    EXPECT_EQ(loudFrames, loud.size());
}

} // namespace
