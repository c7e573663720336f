#include "support/GmPieces.h"
#include "SignalProbe.h"
#include "support/SmfWriter.h"

#include <NerovaSys/Audio/AudioTestHooks.h>
#include <NerovaSys/Audio/VoiceEngine.h>
#include <NerovaSys/Midi/MidiPerformance.h>

#include <gtest/gtest.h>

namespace Nerova::Sys {
namespace {

using namespace Nerova::Test;

constexpr uint32_t Rate = 48000;
constexpr size_t Quantum = Rate / 100; // the mixer's
// A stop glides out over the frames of about 5 ms of the mix, as any voice's.
constexpr size_t Glide = Rate * 6 / 1000;

struct Engine {
    std::unique_ptr<VoiceEngine> engine;
    MasteringVoice* master = nullptr;
    Engine()
    {
        EXPECT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Offline, Rate, 2}), AudioStatus::Ok);
        EXPECT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
    }
    ~Engine()
    {
        if (master) master->destroy();
    }
    std::vector<float> render(size_t frames)
    {
        std::vector<float> out(frames * 2);
        EXPECT_EQ(engine->renderOffline(out.data(), uint32_t(frames)), AudioStatus::Ok);
        return out;
    }
};

std::unique_ptr<MidiSegment> segmentOf(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<MidiSegment> segment;
    EXPECT_EQ(MidiSegment::load(bytes.data(), bytes.size(), segment), MidiStatus::Ok);
    return segment;
}

// A flute holding A4 (440 Hz) for the whole two-beat piece, dry.
std::vector<uint8_t> fluteA4()
{
    SmfWriter writer(480);
    writer.track()
        .program(0, 73)
        .control(0, 91, 0)
        .control(0, 93, 0)
        .note(0, 69, 100, 960)
        .at(960)
        .endOfTrack();
    return writer.bytes();
}

TEST(MidiVoice, BufferFrequencyChangesPitchAndTempoTogether)
{
    const auto segment = segmentOf(fluteA4());
    const struct {
        uint32_t hertz;
        double pitch;
    } cases[] = {{22050, 440.0}, {44100, 880.0}, {11025, 220.0}};
    for (const auto& c : cases) {
        Engine engine;
        std::unique_ptr<MidiPerformance> performance;
        ASSERT_EQ(MidiPerformance::create(*engine.engine, performance), MidiStatus::Ok);
        ASSERT_EQ(performance->setFrequency(c.hertz), MidiStatus::Ok);
        ASSERT_EQ(performance->play(*segment), MidiStatus::Ok);
        const double speed = double(c.hertz) / 22050.0;
        const std::vector<float> out = engine.render(size_t(0.9 / speed * Rate));
        EXPECT_NEAR(dominantHz(out, size_t(0.3 / speed * Rate), 9600, Rate), c.pitch, c.pitch * 0.02)
            << c.hertz;
        // the one-second piece lasts 1 / speed seconds
        EXPECT_TRUE(performance->isPlaying()) << c.hertz;
        engine.render(size_t(0.15 / speed * Rate));
        EXPECT_FALSE(performance->isPlaying()) << c.hertz;
    }
}

// At the output's own rate the voice passes the performance's samples
// through: the mix is what the performance renders alone, scaled by the
// master volume.
TEST(MidiVoice, PlaysIntoTheMixAtItsMasterVolume)
{
    const auto segment = segmentOf(moderatelyLoudPiece(1));
    std::unique_ptr<MidiPerformance> alone;
    ASSERT_EQ(MidiPerformance::create(Rate, alone), MidiStatus::Ok);
    alone->play(*segment);
    std::vector<float> expected(Rate * 2);
    alone->render(expected.data(), Rate);

    for (int32_t volume : {0, -600}) {
        Engine engine;
        std::unique_ptr<MidiPerformance> performance;
        ASSERT_EQ(MidiPerformance::create(*engine.engine, performance), MidiStatus::Ok);
        EXPECT_EQ(performance->getSampleRate(), Rate);
        performance->setMasterVolume(volume);
        performance->play(*segment);
        const std::vector<float> mixed = engine.render(Rate);
        const double gain = std::pow(10.0, volume / 2000.0);
        EXPECT_NEAR(rms(mixed, 0, Rate), rms(expected, 0, Rate) * gain, 1e-3 * rms(expected, 0, Rate))
            << volume;
        double worst = 0;
        for (size_t i = 1000; i < mixed.size(); ++i)
            worst = std::max(worst, std::fabs(mixed[i] - expected[i] * gain));
        EXPECT_LT(worst, 1e-4) << volume;
    }
}

TEST(MidiVoice, StopSilencesTheMixAndDestroyingThePerformanceLeavesTheEngineRunning)
{
    const auto segment = segmentOf(moderatelyLoudPiece(1));
    Engine engine;
    std::unique_ptr<MidiPerformance> performance;
    ASSERT_EQ(MidiPerformance::create(*engine.engine, performance), MidiStatus::Ok);
    performance->play(*segment);
    ASSERT_GT(rms(engine.render(Rate / 2), 0, Rate / 2), 0.01);
    performance->stop();
    EXPECT_TRUE(allZero(engine.render(Rate / 10), Glide, Rate / 10 - Glide));
    performance->play(*segment);
    ASSERT_GT(rms(engine.render(Rate / 2), 0, Rate / 2), 0.01);
    performance.reset();
    EXPECT_TRUE(allZero(engine.render(Rate / 10), Glide, Rate / 10 - Glide));
}

// Stop, and a pause with its resume, leave nothing of the music before them
// queued in the voice or the synthesizer once the stop has glided out: an organ with a long reverb plays
// up to the stop (or has just been released at the pause), and what follows
// is silent up to its first note; at the voice's own rate and
// resampled alike, wherever the quanta split the synthesizer's blocks.
TEST(MidiVoice, NothingFromBeforeAStopOrPauseIsHeardAfterIt)
{
    // The organ sounds from 0 to 0.9375 s, a wood block hits at 1.5 s.
    SmfWriter writer(480);
    writer.track()
        .program(0, 19)
        .control(0, 91, 127)
        .note(0, 60, 127, 900)
        .control(9, 91, 0)
        .at(1440)
        .note(9, 76, 120, 60)
        .at(1920)
        .endOfTrack();
    const auto organ = segmentOf(writer.bytes());
    const auto lateHit = segmentOf(woodBlockHits({480}, 960)); // a hit at 0.5 s
    MidiReverb roomy;
    roomy.timeMs = 3000.0f;
    const struct {
        bool resume;
        uint32_t hertz;
        double playedSeconds; // at the music's own speed
    } cases[] = {{false, 22050, 0.5}, {false, 26000, 0.5}, {false, 17000, 0.6}, {true, 22050, 0.95},
        {true, 26000, 0.95}, {true, 17000, 0.95}};
    for (const auto& c : cases) {
        Engine engine;
        std::unique_ptr<MidiPerformance> performance;
        ASSERT_EQ(MidiPerformance::create(*engine.engine, performance), MidiStatus::Ok);
        ASSERT_EQ(performance->setReverb(roomy), MidiStatus::Ok);
        ASSERT_EQ(performance->setFrequency(c.hertz), MidiStatus::Ok);
        const double speed = double(c.hertz) / 22050.0;
        ASSERT_EQ(organ->setStartPoint(0), MidiStatus::Ok);
        performance->play(*organ);
        // Whole quanta, so that nothing mixed before the stop is still to be
        // handed out after it; an odd count leaves half a synthesizer block.
        const size_t played = (size_t(c.playedSeconds / speed * 100) | 1) * Quantum;
        const std::vector<float> before = engine.render(played);
        ASSERT_GT(rms(before, played - Rate / 50, Rate / 50), 0.01)
            << "the organ or its tail sounds at the stop";
        performance->stop();
        double firstNoteSeconds; // after the stop
        if (c.resume) {
            const uint64_t paused = performance->getPosition();
            ASSERT_EQ(organ->setStartPoint(paused), MidiStatus::Ok);
            performance->play(*organ);
            firstNoteSeconds = (2304.0 - double(paused)) / 1536.0;
        } else {
            performance->play(*lateHit);
            firstNoteSeconds = 0.5;
        }
        const size_t quiet = size_t(firstNoteSeconds / speed * Rate) - Rate / 200;
        const std::vector<float> after = engine.render(quiet + Rate / 10);
        const std::string what =
            std::string(c.resume ? "resume" : "stop and play") + " at " + std::to_string(c.hertz) + " Hz";
        // The synthesizer's reverb keeps a tiny offset against denormals:
        // below -120 dBFS is silence. The stop's glide out comes first.
        EXPECT_LT(peak(std::vector<float>(after.begin() + 2 * Glide, after.begin() + 2 * quiet)), 1e-6f)
            << what;
        EXPECT_GT(rms(after, quiet, Rate / 10), 0.001) << what << ": the next note sounds";
    }
}

// Through a voice, a pause glides out over the next few milliseconds of the
// music and the resume glides back in; in between the synthesizer keeps its
// state, so once the glide in is over the piece plays sample for sample what
// an unpaused one plays at the same point of the music (the glides' frames
// included). Stop glides out the same way.
TEST(MidiVoice, PauseAndResumeGlideAndKeepTheMusicAsItWas)
{
    const auto segment = segmentOf(pedalledPiano());
    constexpr size_t Ramp = 256; // the voice engine's glide at a transport change
    for (uint32_t hertz : {22050u, 26000u}) {
        SCOPED_TRACE(hertz);
        Engine a, b;
        std::unique_ptr<MidiPerformance> unpaused, paused;
        ASSERT_EQ(MidiPerformance::create(*a.engine, unpaused), MidiStatus::Ok);
        ASSERT_EQ(MidiPerformance::create(*b.engine, paused), MidiStatus::Ok);
        ASSERT_EQ(unpaused->setFrequency(hertz), MidiStatus::Ok);
        ASSERT_EQ(paused->setFrequency(hertz), MidiStatus::Ok);
        unpaused->play(*segment);
        paused->play(*segment);
        const std::vector<float> whole = a.render(150 * Quantum);
        const std::vector<float> before = b.render(60 * Quantum);
        paused->pause();
        const std::vector<float> gliding = b.render(30 * Quantum);
        EXPECT_TRUE(allZero(gliding, Ramp, 30 * Quantum - Ramp));
        // The glide out is the music, fading.
        for (size_t f = 0; f < Ramp; ++f) {
            for (size_t c = 0; c < 2; ++c) {
                const float full = whole[(60 * Quantum + f) * 2 + c];
                ASSERT_LE(std::fabs(gliding[f * 2 + c]), std::fabs(full) + 1e-6f) << f;
            }
        }
        EXPECT_EQ(paused->resume(), MidiStatus::Ok);
        const std::vector<float> after = b.render(60 * Quantum);
        ASSERT_GT(rms(after, 0, 10 * Quantum), 0.001);
        double worst = 0;
        for (size_t i = 2 * Ramp; i < 60 * Quantum * 2; ++i)
            worst = std::max(worst, double(std::fabs(after[i] - whole[(60 * Quantum + Ramp) * 2 + i])));
        EXPECT_LT(worst, 1e-6);
        for (size_t i = 0; i < 60 * Quantum * 2; ++i) ASSERT_EQ(before[i], whole[i]) << i;
    }
}

} // namespace
} // namespace Nerova::Sys

namespace Nerova::Sys {
namespace {

TEST(MidiVoice, AVoiceEngineFailureIsReportedAndLeavesNothingBehind)
{
    {
        std::unique_ptr<VoiceEngine> engine; // without a mastering voice
        ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Offline, Rate, 2}), AudioStatus::Ok);
        std::unique_ptr<MidiPerformance> performance;
        EXPECT_EQ(MidiPerformance::create(*engine, performance), MidiStatus::VoiceFailed);
        EXPECT_FALSE(performance);
    }
    for (AudioOperation operation : {AudioOperation::GetDeviceDetails, AudioOperation::CreateSourceVoice}) {
        Engine engine;
        AudioTestHooks::failNext(operation, AudioStatus::Failed);
        std::unique_ptr<MidiPerformance> performance;
        EXPECT_EQ(MidiPerformance::create(*engine.engine, performance), MidiStatus::VoiceFailed);
        EXPECT_FALSE(performance);
        AudioTestHooks::clearFailures();
    }
    Engine engine;
    std::unique_ptr<MidiPerformance> performance;
    ASSERT_EQ(MidiPerformance::create(*engine.engine, performance), MidiStatus::Ok);
    const auto segment = segmentOf(fluteA4());
    AudioTestHooks::failNext(AudioOperation::Start, AudioStatus::Failed);
    EXPECT_EQ(performance->play(*segment), MidiStatus::VoiceFailed);
    EXPECT_FALSE(performance->isPlaying());
    AudioTestHooks::failNext(AudioOperation::SetFrequencyRatio, AudioStatus::Failed);
    EXPECT_EQ(performance->setFrequency(44100), MidiStatus::VoiceFailed);
    EXPECT_EQ(performance->getFrequency(), MidiPerformance::NominalFrequency);
    AudioTestHooks::clearFailures();
    EXPECT_EQ(performance->play(*segment), MidiStatus::Ok);
    EXPECT_GT(rms(engine.render(Rate / 2), 0, Rate / 2), 0.001);
}

// Host-thread calls while the null output's thread mixes the performances.
TEST(MidiVoice, HostCallsWhileTheMixerRendersAreSafe)
{
    std::unique_ptr<VoiceEngine> engine;
    ASSERT_EQ(VoiceEngine::create(engine, OutputRequest{OutputKind::Null, Rate, 2}), AudioStatus::Ok);
    MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->createMasteringVoice(&master), AudioStatus::Ok);
    const auto segment = segmentOf(moderatelyLoudPiece(1));
    std::unique_ptr<MidiPerformance> performances[2];
    for (auto& p : performances) ASSERT_EQ(MidiPerformance::create(*engine, p), MidiStatus::Ok);
    for (int round = 0; round < 200; ++round) {
        for (auto& p : performances) {
            p->play(*segment);
            p->setMasterVolume(-(round % 10) * 100);
            p->setFrequency(22050 + uint32_t(round) * 10);
            EXPECT_LE(p->getPosition(), segment->getLength());
            if (round % 3 == 0) p->stop();
        }
    }
    for (auto& p : performances) {
        p->stop();
        EXPECT_FALSE(p->isPlaying());
    }
    // performances end before their engine
    for (auto& p : performances) p.reset();
    master->destroy();
}

} // namespace
} // namespace Nerova::Sys
