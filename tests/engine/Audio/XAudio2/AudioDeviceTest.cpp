/*
 * Exercises the XAudio2 output device through its life: the details it logs on starting, the
 * failures that keep it from starting, the players it agrees to make, the path of listener values
 * into it, and playback in real time. The log tests point the logger at a file, let a device come
 * and go in an inner scope, then search the text. Output preference and injected failures are
 * global to the process, so they are set before a device is made and cleared afterwards.
 */
#include "OutputTestRig.h"

#include <Nerova/Audio/SoundListener.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Log/Logger.h>

#include <NerovaSys/Window/ComApartment.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace OutputTest;

namespace {

// Builds that differ in NEROVA_UNICODE get separate files, so they do not overwrite each other's
// log in a shared directory.
std::string logPath()
{
    return std::string(NEROVA_BINARY_DIR) + "/audio-output-test-" + std::to_string(NEROVA_UNICODE) + ".log";
}

// Tests that look for text which must be absent rely on the log starting afresh here. A failed
// assertion leaves only this helper, not the test that called it.
void startLog()
{
    const std::string path = logPath();
    const std::basic_string<TChar> text(path.begin(), path.end());
    ASSERT_TRUE(Logger::initialize(text.c_str()));
}

std::string readLog()
{
    std::ifstream in(logPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True when every text appears in the log, in this order.
::testing::AssertionResult logHasInOrder(const std::string& log, const std::vector<std::string>& texts)
{
    // The search goes on behind each match, so a text listed twice must occur twice: each "\n" in
    // the list stands for the end of its own line.
    size_t at = 0;
    for (const std::string& t : texts) {
        const size_t found = log.find(t, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing after " << at << ": " << t;
        at = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(XAudio2AudioDevice, InitializationLogsTheDeviceDetails)
{
    startLog();
    {
        OutputRig rig(32000, 2);
        EXPECT_EQ(rig.device()->getOutputChannels(), 2u);
    }
    // Id and name depend on the machine, so only their labels are checked. The rest follows from
    // 32-bit float stereo: 2 * 4 = 8 bytes per frame, and 32000 * 8 = 256000 per second.
    EXPECT_TRUE(logHasInOrder(readLog(),
        {
            "get XAudio2AudioDevice information...\n",
            "    DeviceID    : ",
            "\n",
            "    DisplayName : ",
            "\n",
            "    Role        : 0\n",
            "    OutputFormat ( WAVEFORMATEX )\n",
            "        Format ID       : 3\n",
            "        Channels        : 2\n",
            "        SamplesPerSec   : 32000\n",
            "        AvgBytesPerSec  : 256000\n",
            "        BlockAlign      : 8\n",
            "        BitsPerSample   : 32\n",
            "        ExtraSize       : 0\n",
        }));
}

TEST(XAudio2AudioDevice, UnreadableDetailsAreLoggedAndInitializationGoesOn)
{
    startLog();
    // Armed before the rig exists, because the details are read while the device initializes.
    Sys::AudioTestHooks::failNext(Sys::AudioOperation::GetDeviceDetails, Sys::AudioStatus::Failed);
    {
        OutputRig rig(44100, 2);
        EXPECT_EQ(rig.device()->getOutputChannels(), 2u);
    }
    const std::string log = readLog();
    EXPECT_TRUE(
        logHasInOrder(log, {"get XAudio2AudioDevice information...\n", "failed to get information.\n"}));
    EXPECT_EQ(log.find("DeviceID"), std::string::npos);
}

TEST(XAudio2AudioDevice, DeviceThatCannotStartAnswersFalseAndBalancesTheApartment)
{
    using Op = Sys::AudioOperation;
    struct Case {
        Op operation;
        bool logsDetails;
    };
    const Case cases[] = {
        {Op::CreateSpatializer, false}, {Op::CreateEngine, false}, {Op::CreateMasteringVoice, false}};
    Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Offline, 44100, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.operation));
        startLog();
        // A failed start still leaves the thread one level deeper in its COM apartment. The device
        // gives that level back when it is destroyed, so the depth is compared before, between and
        // after.
        const int depth = Sys::ComApartment::threadDepth();
        Sys::AudioTestHooks::failNext(c.operation, Sys::AudioStatus::NotAvailable);
        RefPtr<XAudio2AudioDevice> device(new XAudio2AudioDevice());
        EXPECT_FALSE(device->initialize());
        EXPECT_EQ(Sys::ComApartment::threadDepth(), depth + 1);
        device.reset();
        EXPECT_EQ(Sys::ComApartment::threadDepth(), depth);
        EXPECT_EQ(readLog().find("get XAudio2AudioDevice information"), std::string::npos);
        // Keeps a failure that was not used up from striking the next case.
        Sys::AudioTestHooks::clearFailures();
    }
    Sys::AudioTestHooks::clearOutputPreference();
}

TEST(XAudio2AudioDevice, OnlyPcmPlayerTypesAreMade)
{
    OutputRig rig;
    for (SoundPlayingMode type : {SoundPlayingMode::Auto, SoundPlayingMode::Midi, SoundPlayingMode(7)}) {
        EXPECT_THROW(rig.device()->createAudioPlayer(nullptr, false, type), ArgumentException) << int(type);
    }
    // A PCM type without a stream fails in the player's initialisation.
    EXPECT_THROW(
        rig.device()->createAudioPlayer(nullptr, false, SoundPlayingMode::OnMemory), ArgumentException);
}

TEST(XAudio2AudioDevice, ListenerSettersReachTheRunningDeviceAtItsUpdate)
{
    // Without a device they change nothing and fail nothing.
    SoundListener::setPosition(Vector3(9, 9, 9));
    SoundListener::setDirection(Vector3(9, 9, 9));

    OutputRig rig;
    XAudio2AudioDevice& device = *rig.device();
    // The values set before the rig was made were dropped, not kept for later: the device begins
    // at the origin, facing +Z with +Y up.
    EXPECT_EQ(device.getSoundListener().Position, Vector3(0, 0, 0));
    EXPECT_EQ(device.getSoundListener().Direction, Vector3(0, 0, 1));
    EXPECT_EQ(device.getSoundListener().UpDirection, Vector3(0, 1, 0));

    // With 100 units to the metre, position 300 becomes 3 and velocity 50 becomes 0.5. The
    // directions are passed on unscaled.
    device.setMetreUnitDistance(100.0f);
    SoundListener::setPosition(Vector3(300, 0, -100));
    SoundListener::setDirection(Vector3(0, 0, 5));
    SoundListener::setUpDirection(Vector3(0, 2, 0));
    SoundListener::setVelocity(Vector3(50, 0, 0));
    EXPECT_EQ(device.getSpatialListener().position.x, 0.0f); // not before the update
    device.update();
    const Sys::SpatialListener& l = device.getSpatialListener();
    EXPECT_FLOAT_EQ(l.position.x, 3.0f);
    EXPECT_FLOAT_EQ(l.position.z, -1.0f);
    EXPECT_FLOAT_EQ(l.velocity.x, 0.5f);
    EXPECT_EQ(l.front.z, 5.0f); // as stored, not normalised
    EXPECT_EQ(l.top.y, 2.0f);
    EXPECT_EQ(l.cone, nullptr);

    // What the never-called direct setter writes, the next update replaces.
    device.setListenerState(Vector3(1, 2, 3), Vector3(0, 0, 4));
    // The direct setter takes another path: it normalises the direction, 4 to 1, and leaves the
    // position undivided, so y stays 2.
    EXPECT_FLOAT_EQ(device.getSpatialListener().front.z, 1.0f);
    EXPECT_FLOAT_EQ(device.getSpatialListener().position.y, 2.0f);
    device.update();
    EXPECT_FLOAT_EQ(device.getSpatialListener().position.y, 0.0f);
}

TEST(XAudio2AudioDevice, StartsOnTheNullOutputAndASecondOfSoundLastsASecond)
{
    // No preference: what ships. The build machines have no sound device, so
    // the null output keeps time; a device, where there is one, does too.
    Sys::AudioTestHooks::clearOutputPreference();
    RefPtr<XAudio2AudioDevice> device(new XAudio2AudioDevice());
    ASSERT_TRUE(device->initialize());
    Sys::VoiceEngine& engine = *device->getVoiceEngine();
    // An offline output advances only when it is asked to render, so the loop below could not wait
    // for it.
    EXPECT_NE(engine.getOutputKind(), Sys::OutputKind::Offline);

    RefPtr<TestDecoder> decoder(new TestDecoder(sine16(440, 44100, 44100, 2), 2, 44100));
    RefPtr<XAudio2OnMemoryAudioPlayer> player(new XAudio2OnMemoryAudioPlayer(device.get()));
    player->initializeDecoder(decoder.get(), false);
    const uint64_t startFrame = engine.getRenderedFrames();
    player->play();
    uint64_t endFrame = 0;
    // Gives up after 500 passes of at least 10 ms, about five seconds. The frame count is taken
    // only after a pass that still found the sound playing.
    for (int pass = 0; pass < 500 && player->polling(); ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        endFrame = engine.getRenderedFrames();
    }
    EXPECT_FALSE(player->isPlaying());
    // Rendered frames count at the mastering voice's rate, which need not be the decoder's 44100.
    const double seconds = double(endFrame - startFrame) / device->getMasteringVoice()->getSampleRate();
    EXPECT_GT(seconds, 0.95);
    EXPECT_LT(seconds, 1.3);
}

} // namespace
