#include "support/GmPieces.h"
#include "SignalProbe.h"
#include "support/SmfWriter.h"

#include "../../../platform/src/Midi/SharedSoundFont.h"

#include <NerovaSys/Midi/MidiPerformance.h>
#include <NerovaSys/Midi/MidiTestHooks.h>

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

namespace Nerova::Sys {
namespace {

using namespace Test;

constexpr uint32_t Rate = 48000;
// Frames in a millisecond, 48, so 240 * Ms is frame 11520.
constexpr size_t Ms = Rate / 1000;

// Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failed load
// the test goes on with whatever the loader left in the pointer.
std::unique_ptr<MidiSegment> segmentOf(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<MidiSegment> segment;
    EXPECT_EQ(MidiSegment::load(bytes.data(), bytes.size(), segment), MidiStatus::Ok);
    return segment;
}

// At -96 dB the reverb is scaled by about 0.000016, far below the onset threshold, so a tail
// cannot be taken for a note or fill the quiet before one.
std::unique_ptr<MidiPerformance> dryPerformance()
{
    std::unique_ptr<MidiPerformance> performance;
    EXPECT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
    if (performance) {
        MidiReverb noReverb;
        noReverb.mixDb = -96.0f;
        EXPECT_EQ(performance->setReverb(noReverb), MidiStatus::Ok);
    }
    return performance;
}

// Returns interleaved stereo, two floats a frame, with a shorter last block when the length is not
// a multiple of the block size. Tests also call it just to move the music on and drop the result.
std::vector<float> render(MidiPerformance& performance, size_t frames, uint32_t block = 512)
{
    std::vector<float> out(frames * 2);
    for (size_t done = 0; done < frames;) {
        const uint32_t n = uint32_t(std::min<size_t>(block, frames - done));
        performance.render(out.data() + done * 2, n);
        done += n;
    }
    return out;
}

// About -50 dBFS.
constexpr float Threshold = 0.003f;

// The wood block hits as heard: the first sound after each expected onset's
// neighbourhood, which must be quiet before it.
void expectOnsets(const std::vector<float>& out, const std::vector<double>& seconds)
{
    for (double s : seconds) {
        const size_t expected = size_t(s * Rate);
        const size_t quietFrom = expected - 20 * Ms;
        EXPECT_TRUE(firstSound(out, quietFrom, Threshold) >= expected) << "sound before " << s << " s";
        const size_t heard = firstSound(out, expected, Threshold);
        EXPECT_LT(heard - expected, 4 * Ms) << "onset at " << s << " s heard at frame " << heard;
    }
}

TEST(MidiPerformance, NotesSoundAtTheirTimes)
{
    const auto segment = segmentOf(woodBlockHits({240, 720, 1200, 1330}, 1920));
    auto performance = dryPerformance();
    ASSERT_TRUE(performance);
    ASSERT_EQ(performance->play(*segment), MidiStatus::Ok);
    const std::vector<float> out = render(*performance, 2 * Rate);
    EXPECT_EQ(firstSound(out, 0, Threshold), firstSound(out, 240 * Ms, Threshold)); // silent before the first
    expectOnsets(out, {0.25, 0.75, 1.25});
    // This hit follows the third by only about 135 ms, so it is searched for at a higher level
    // instead of asking for quiet before it. It is due at frame 66500, 20 frames after the search
    // begins at 66480.
    const size_t fourth = firstSound(out, 1385 * Ms, 0.05f);
    EXPECT_LT(fourth - 1385 * Ms, 4 * Ms); // tick 1330: 1.3854 s
}

TEST(MidiPerformance, RenderingIsTheSameWhateverTheBlockSize)
{
    const auto segment = segmentOf(moderatelyLoudPiece(2));
    std::vector<float> outputs[2];
    // 37 does not divide the length and puts block borders in odd places, while 4096 lets many
    // events fall inside one block. The outputs must match sample for sample, so events have to
    // take effect at their own frame and not at a block's start.
    const uint32_t blocks[2] = {37, 4096};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<MidiPerformance> performance;
        ASSERT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
        performance->play(*segment);
        outputs[i] = render(*performance, 2 * Rate, blocks[i]);
    }
    // Two silent outputs would be equal as well.
    ASSERT_GT(rms(outputs[0], 0, 2 * Rate), 0.01);
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

TEST(MidiPerformance, LoopingPieceWrapsToItsLoopPointAndKeepsPlaying)
{
    // Hits at each beat of a two-beat piece; the loop runs from the second beat.
    auto segment = segmentOf(woodBlockHits({0, 480}, 960));
    // Music time 768 is tick 480, the second hit, and an end of 0 stands for the end of the piece.
    // The loop [768, 1536) thus lasts half a second, and its hit returns every half second.
    ASSERT_EQ(segment->setLoopPoints(768, 0), MidiStatus::Ok);
    segment->setRepeats(MidiPlaySettings::RepeatForever);
    auto performance = dryPerformance();
    performance->play(*segment);
    segment.reset(); // the performance keeps what it plays
    const std::vector<float> out = render(*performance, 3 * Rate + 100 * Ms);
    expectOnsets(out, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0});
    EXPECT_TRUE(performance->isPlaying());
    EXPECT_EQ(performance->getPosition(), 768u + 153u); // a tenth of a second past the loop point
}

TEST(MidiPerformance, NoNoteHangsOverALoopSeam)
{
    // An organ chord held down with the sustain pedal from the start, its
    // note-offs far past the end; the loop region after it plays nothing.
    SmfWriter writer(480);
    // Controllers 91 and 93 are the reverb and chorus sends, set to 0 so that no effect tail is
    // mistaken for a held note. Controller 64 is the sustain pedal.
    writer.track()
        .program(0, 16)
        .control(0, 91, 0)
        .control(0, 93, 0)
        .control(0, 64, 127)
        .note(0, 60, 110, 9600)
        .note(0, 64, 110, 9600)
        .at(960)
        .endOfTrack();
    auto segment = segmentOf(writer.bytes());
    // The loop starts at a quarter of a second, after the chord's note-ons, so a wrap does not
    // pass them again.
    ASSERT_EQ(segment->setLoopPoints(384, 0), MidiStatus::Ok);
    segment->setRepeats(MidiPlaySettings::RepeatForever);
    auto performance = dryPerformance();
    performance->play(*segment);
    const std::vector<float> out = render(*performance, 3 * Rate);
    ASSERT_GT(rms(out, Rate / 2, Rate / 2), 0.01); // sounding up to the seam at 1 s
    // The second between the seam and this window leaves the organ time to fade after its release.
    EXPECT_LT(rms(out, 2 * Rate, Rate), 1e-4); // released there, and not sounding again
    EXPECT_TRUE(performance->isPlaying());
}

// Every pass of a loop starts as the first one did, whatever the pass before
// changed on its way: a channel volume lowered, a pan moved, a program
// changed, an expression lowered near the loop end are back at the loop
// start's own values (the defaults where nothing before the loop start set
// them). A note starts each three-second pass; the change comes once it has
// died away, so the passes can be compared frame by frame.
TEST(MidiPerformance, EveryPassOfALoopStartsAsTheFirstDid)
{
    constexpr uint32_t LoopStart = 480, Pass = 2880, Change = LoopStart + 2400;
    const struct {
        const char* what;
        std::vector<uint8_t> before; // at the very start, or nothing
        std::vector<uint8_t> change;
    } cases[] = {
        {"channel volume lowered", {}, {0xB0, 7, 20}},
        {"channel volume set, then lowered", {0xB0, 7, 90}, {0xB0, 7, 20}},
        {"panned hard left", {}, {0xB0, 10, 0}},
        {"another program", {}, {0xC0, 19}},
        {"expression lowered", {}, {0xB0, 11, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmfWriter writer(480);
        SmfTrack& t = writer.track().control(0, 91, 0).control(0, 93, 0);
        if (!c.before.empty()) t.event(c.before);
        t.at(LoopStart).note(0, 67, 110, 240).at(Change).event(c.change).at(LoopStart + Pass).endOfTrack();
        auto segment = segmentOf(writer.bytes());
        ASSERT_EQ(segment->setLoopPoints(LoopStart * 768 / 480, 0), MidiStatus::Ok);
        segment->setRepeats(MidiPlaySettings::RepeatForever);
        auto performance = dryPerformance();
        ASSERT_NE(performance, nullptr);
        performance->play(*segment);
        const std::vector<float> out = render(*performance, 7 * Rate + Rate / 2);
        const size_t first = Rate / 2, window = Rate / 2;
        ASSERT_GT(rms(out, first, window), 0.005) << "the note sounds";
        const float bound = 0.01f * peak(std::vector<float>(out.begin(), out.begin() + 2 * (first + window)));
        for (size_t pass = 1; pass <= 2; ++pass) {
            float difference = 0.0f;
            const size_t at = first + pass * 3 * Rate;
            for (size_t i = 0; i < 2 * window; ++i)
                difference = std::max(difference, std::fabs(out[2 * at + i] - out[2 * first + i]));
            EXPECT_LT(difference, bound) << "pass " << pass + 1 << ": " << dbfs(rms(out, at, window))
                                         << " dBFS against " << dbfs(rms(out, first, window));
        }
    }
}

TEST(MidiPerformance, PausedPositionResumesWhereItStopped)
{
    auto segment = segmentOf(woodBlockHits({0, 480, 960, 1440}, 1920));
    auto performance = dryPerformance();
    performance->play(*segment);
    render(*performance, 600 * Ms);
    const uint64_t paused = performance->getPosition();
    // 0.6 s * 1536 = 921.6, rounded down.
    EXPECT_EQ(paused, 921u);
    performance->stop();
    // A stopped performance does not resume by itself: playing again begins at the segment's start
    // point, which therefore has to be set before play.
    ASSERT_EQ(segment->setStartPoint(paused), MidiStatus::Ok);
    performance->play(*segment);
    EXPECT_EQ(performance->getPosition(), paused);
    const std::vector<float> out = render(*performance, Rate);
    // the hit at music time 1536 comes (1536 - 921) / 1536 s after the resume
    const size_t expected = size_t((1536.0 - 921.0) / 1536.0 * Rate);
    // (1536 - 921) / 1536 is about 0.4004 s, frame 19218. The hits at music times 0 and 768 must
    // not be heard: the first is past, and the second at 768 lies before the pause as well.
    EXPECT_GE(firstSound(out, 0, Threshold), expected);
    EXPECT_LT(firstSound(out, 0, Threshold) - expected, 4 * Ms);
    EXPECT_EQ(performance->getPosition(), paused + 1536u);
}

// Rendered on demand, a pause is silence that keeps everything: after the
// resume the piece goes on sample for sample as if it had never paused,
// notes ringing under the pedal and reverb tails included.
TEST(MidiPerformance, APauseKeepsEverythingAndTheResumeGoesOnSampleForSample)
{
    const auto segment = segmentOf(pedalledPiano());
    std::unique_ptr<MidiPerformance> unpaused, paused;
    ASSERT_EQ(MidiPerformance::create(Rate, unpaused), MidiStatus::Ok);
    ASSERT_EQ(MidiPerformance::create(Rate, paused), MidiStatus::Ok);
    unpaused->play(*segment);
    paused->play(*segment);
    const std::vector<float> whole = render(*unpaused, 1500 * Ms, 480);
    const std::vector<float> before = render(*paused, 600 * Ms, 480);
    const uint64_t position = paused->getPosition();
    paused->pause();
    EXPECT_TRUE(paused->isPaused());
    EXPECT_TRUE(paused->isPlaying());
    EXPECT_TRUE(allZero(render(*paused, 300 * Ms, 480), 0, 300 * Ms));
    EXPECT_EQ(paused->getPosition(), position);
    EXPECT_EQ(paused->resume(), MidiStatus::Ok);
    EXPECT_FALSE(paused->isPaused());
    const std::vector<float> after = render(*paused, 900 * Ms, 480);
    ASSERT_GT(rms(after, 0, 100 * Ms), 0.001);
    for (size_t i = 0; i < 600 * Ms * 2; ++i) ASSERT_EQ(before[i], whole[i]) << i;
    for (size_t i = 0; i < 900 * Ms * 2; ++i) ASSERT_EQ(after[i], whole[600 * Ms * 2 + i]) << i;
}

TEST(MidiPerformance, SettingsAndWhatTheHostReadsDoNotWaitForRendering)
{
    // The synthesizer lock held here stands for a render in flight on the
    // mixing thread. Volume, frequency, the playing state and the position
    // are answered meanwhile; the long wait only turns a hang into a failure.
    auto segment = segmentOf(woodBlockHits({0, 480, 960, 1440}, 1920));
    auto performance = dryPerformance();
    performance->play(*segment);
    render(*performance, 600 * Ms);
    // Declared outside the locked block on purpose. The destructor of a future from std::async
    // waits for its task, so inside the block it would wait with the lock still held, and a call
    // that needs the lock would hang the test instead of failing it.
    std::future<void> calls;
    {
        std::lock_guard<std::mutex> rendering(SharedSoundFont::synthLock());
        calls = std::async(std::launch::async, [&] {
            performance->setMasterVolume(-300);
            EXPECT_EQ(performance->getMasterVolume(), -300);
            EXPECT_EQ(performance->setFrequency(22050), MidiStatus::Ok);
            EXPECT_EQ(performance->getFrequency(), 22050u);
            EXPECT_TRUE(performance->isPlaying());
            // Still the position reached by the 600 ms above, as nothing was rendered since and a
            // new frequency does not move it.
            EXPECT_EQ(performance->getPosition(), 921u);
        });
        EXPECT_EQ(calls.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    // Waits for the task, now that the lock is free, and passes on an exception thrown in it.
    calls.get();
}

TEST(MidiPerformance, StopSilencesNotesAndTailsAtOnce)
{
    SmfWriter writer(480);
    // The notes last 3840 ticks, 4 s, so both are still held when the piece is stopped after one
    // second. With the full reverb send and a 3 s decay there is also a long tail to silence.
    writer.track()
        .program(0, 19)
        .control(0, 91, 127)
        .note(0, 60, 127, 3840)
        .note(0, 67, 127, 3840)
        .at(3840)
        .endOfTrack();
    const auto organ = segmentOf(writer.bytes());
    const auto lateHit = segmentOf(woodBlockHits({960}, 1920));
    std::unique_ptr<MidiPerformance> performance;
    ASSERT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
    MidiReverb roomy;
    roomy.timeMs = 3000.0f;
    ASSERT_EQ(performance->setReverb(roomy), MidiStatus::Ok);
    performance->play(*organ);
    const std::vector<float> playing = render(*performance, Rate);
    ASSERT_GT(rms(playing, Rate / 2, Rate / 2), 0.01);
    performance->stop();
    EXPECT_FALSE(performance->isPlaying());
    // Exact zeros are asked for here, not just a low level, so fading out would not pass.
    EXPECT_TRUE(allZero(render(*performance, Rate / 10), 0, Rate / 10));
    // Nothing of the organ or its reverb is left when the next piece starts.
    performance->play(*lateHit);
    const std::vector<float> next = render(*performance, Rate + 100 * Ms);
    // The next piece's only hit is at tick 960, frame 48000. The frames before it, less one for
    // margin, should therefore hold nothing, and anything heard there would be left over from the
    // organ.
    EXPECT_LT(peak(std::vector<float>(next.begin(), next.begin() + 2 * (Rate - 1))), 1e-6f); // -120 dBFS
    EXPECT_GT(rms(next, Rate, 100 * Ms), 0.001);
}

// A play while notes sound starts the new piece as a fresh performance
// does: its first notes, struck on the keys that sounded, begin with their
// own attack, not at the level the notes they replace had (a slow pad's
// first frames are near silence). The synthesizer lets voices go only at its
// next block, and notes struck before it would take them over.
TEST(MidiPerformance, APlayWhileNotesSoundStartsTheNewPieceAfresh)
{
    SmfWriter writer(480);
    writer.track()
        .program(0, 89)
        .control(0, 91, 0)
        .control(0, 93, 0)
        .note(0, 60, 110, 3000)
        .note(0, 64, 100, 3000)
        .note(0, 67, 100, 3000)
        .at(3840)
        .endOfTrack();
    const auto pad = segmentOf(writer.bytes());
    const auto fresh = dryPerformance();
    ASSERT_NE(fresh, nullptr);
    fresh->play(*pad);
    const std::vector<float> expected = render(*fresh, 50 * Ms);
    // The same within -40 dB of the fresh start's own level: the synthesizer
    // keeps a few inaudible traces of what it played (filter histories).
    const float bound = 0.01f * peak(expected) + 1e-6f;
    // Replayed at several points of the chord and of the synthesizer's blocks.
    for (size_t played : {size_t(Rate), size_t(Rate) + 1, size_t(Rate) + 37, size_t(2 * Rate) + 64}) {
        SCOPED_TRACE(played);
        const auto performance = dryPerformance();
        ASSERT_NE(performance, nullptr);
        performance->play(*pad);
        const std::vector<float> before = render(*performance, played);
        ASSERT_GT(rms(before, played - 20 * Ms, 20 * Ms), 0.01) << "the chord sounds";
        performance->play(*pad);
        const std::vector<float> again = render(*performance, 50 * Ms);
        float difference = 0.0f;
        for (size_t i = 0; i < again.size(); ++i)
            difference = std::max(difference, std::fabs(again[i] - expected[i]));
        EXPECT_LT(difference, bound) << "first frames " << again[0] << ", " << again[2] << " against "
                                     << expected[0] << ", " << expected[2];
    }
}

TEST(MidiPerformance, PieceEndsByItselfWhenNotLooping)
{
    const auto segment = segmentOf(woodBlockHits({0}, 960));
    auto performance = dryPerformance();
    performance->play(*segment);
    // The piece lasts 960 ticks, 48000 frames. After 999 ms it stands at frame 47952 and is still
    // playing, and the next 2 ms carry it past the end.
    render(*performance, 999 * Ms);
    EXPECT_TRUE(performance->isPlaying());
    render(*performance, 2 * Ms);
    EXPECT_FALSE(performance->isPlaying());
    EXPECT_EQ(performance->getPosition(), segment->getLength());
}

// The RMS level (dBFS) and the peak of the moderately loud piece.
struct PieceLevel {
    // A start value below every lower bound used here, so a performance that could not be created
    // fails the level checks.
    double rmsDb = -999.0;
    float peak = 0.0f;
};
// Plays with the default volume and reverb, on whichever SoundFont is in force at the time of the
// call; a test that wants a particular one sets the folder first.
PieceLevel moderatelyLoudPieceLevel()
{
    const auto segment = segmentOf(moderatelyLoudPiece());
    std::unique_ptr<MidiPerformance> performance;
    EXPECT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
    if (!performance) return {};
    performance->play(*segment);
    const std::vector<float> out = render(*performance, 16 * Rate);
    return {dbfs(rms(out, 0, 16 * Rate)), peak(out)};
}

// The synthesizer's gain is set for the SoundFont the project's set-up
// installs: with it a moderately loud piece comes out at the level of a
// normalised PCM file.
TEST(MidiPerformance, AModeratelyLoudPiecePlaysAtTheLevelOfNormalisedPcm)
{
    namespace fs = std::filesystem;
    const fs::path installed = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    // Skips before the folder hook is set, so there is nothing to undo.
    if (!fs::exists(installed)) GTEST_SKIP() << installed << " is not installed";
    // That file as the only SoundFont the MIDI layer finds.
    const fs::path folder = fs::path(NEROVA_BINARY_DIR) / "midi-soundfont-installed";
    // Remains of an interrupted run have to go first, since creating a link that already exists
    // throws.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_symlink(fs::canonical(installed), folder / "default-GM.sf2");
    MidiTestHooks::setSoundFontFolder(folder.string());
    const PieceLevel level = moderatelyLoudPieceLevel();
    // Shows that the level measured belongs to this SoundFont. These checks are EXPECT and not
    // ASSERT so that a failure still reaches the clean-up below.
    EXPECT_EQ(MidiTestHooks::loadedSoundFontPath(), (folder / "default-GM.sf2").string());
    MidiTestHooks::clearSoundFontFolder();
    fs::remove_all(folder);
    EXPECT_GT(level.rmsDb, -18.5);
    EXPECT_LT(level.rmsDb, -12.0);
    EXPECT_LT(level.peak, 0.95f);
}

// Whatever General MIDI SoundFont the system has as its default (each sets
// its own levels), the piece plays within the range of game music, without
// clipping.
TEST(MidiPerformance, WithTheSystemsSoundFontAModeratelyLoudPiecePlaysAtAGameMusicLevel)
{
    const PieceLevel level = moderatelyLoudPieceLevel();
    // The lower bound is 5.5 dB below that of the test above, to leave room for SoundFonts
    // recorded at other levels.
    EXPECT_GT(level.rmsDb, -24.0);
    EXPECT_LT(level.rmsDb, -12.0);
    EXPECT_LT(level.peak, 1.0f);
}

TEST(MidiPerformance, MasterVolumeScalesTheOutputInHundredthsOfADecibel)
{
    const auto segment = segmentOf(moderatelyLoudPiece(1));
    std::unique_ptr<MidiPerformance> reference;
    ASSERT_EQ(MidiPerformance::create(Rate, reference), MidiStatus::Ok);
    reference->play(*segment);
    const double unity = rms(render(*reference, Rate), 0, Rate);
    // The ratio is 10^(volume / 2000): -600 gives 10^-0.3 = 0.50119 and 100 gives 10^0.05 =
    // 1.12202. At -20000 the result is too small to tell from 0 within the tolerance. 5000 would
    // give about 316, but the gain is held at 10, the ratio for 2000.
    const struct {
        int32_t volume;
        double ratio;
    } cases[] = {{-600, 0.50119}, {100, 1.12202}, {-4800, 0.0039811}, {-20000, 0.0}, {5000, 10.0}};
    for (const auto& c : cases) {
        std::unique_ptr<MidiPerformance> performance;
        ASSERT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
        performance->setMasterVolume(c.volume);
        performance->play(*segment);
        EXPECT_NEAR(rms(render(*performance, Rate), 0, Rate) / unity, c.ratio, 1e-4) << c.volume;
    }
}

TEST(MidiPerformance, ReverbLevelAddsATailAndBadValuesAreRefused)
{
    const auto segment = segmentOf(woodBlockHits({0}, 1920));
    double tails[2];
    const float mixes[2] = {-96.0f, 0.0f};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<MidiPerformance> performance;
        ASSERT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
        MidiReverb reverb;
        reverb.mixDb = mixes[i];
        reverb.timeMs = 2000.0f;
        reverb.highFrequencyRatio = 0.5f;
        ASSERT_EQ(performance->setReverb(reverb), MidiStatus::Ok);
        SmfWriter writer(480);
        writer.track().control(9, 91, 127).note(9, 76, 120, 60).at(1920).endOfTrack();
        const auto wet = segmentOf(writer.bytes());
        performance->play(*wet);
        // Measured from 0.3 s to 0.8 s, well after the note of 60 ticks, 62.5 ms, has ended, so
        // what differs between the two runs is the reverb.
        tails[i] = rms(render(*performance, Rate), 300 * Ms, 500 * Ms);
    }
    EXPECT_GT(tails[1], tails[0] * 10);

    std::unique_ptr<MidiPerformance> performance;
    ASSERT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
    // Starts from the default settings and changes one field, so each refusal can be put down to
    // that field.
    auto with = [](auto change) {
        MidiReverb r;
        change(r);
        return r;
    };
    // Several of these lie just past values that other cases here set successfully: 3000 ms, 0 dB
    // and a ratio of 0.999. NAN compares false with everything, so a check that only asks whether
    // a value is too low or too high would let it through.
    const MidiReverb bad[] = {
        with([](MidiReverb& r) { r.timeMs = 0.0f; }),
        with([](MidiReverb& r) { r.timeMs = 3000.5f; }),
        with([](MidiReverb& r) { r.mixDb = 1.0f; }),
        with([](MidiReverb& r) { r.inputGainDb = NAN; }),
        with([](MidiReverb& r) { r.highFrequencyRatio = 1.0f; }),
    };
    for (const MidiReverb& r : bad) EXPECT_EQ(performance->setReverb(r), MidiStatus::InvalidArgument);
}

TEST(MidiPerformance, FrequencyOutsideTheBufferRangeIsRefused)
{
    std::unique_ptr<MidiPerformance> performance;
    ASSERT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
    // Both limits, 100 and 200000, are accepted themselves, and the values one step outside them
    // are refused.
    const struct {
        uint32_t hertz;
        MidiResult result;
    } cases[] = {{22050, MidiStatus::Ok}, {11025, MidiStatus::Ok}, {100, MidiStatus::Ok},
        {200000, MidiStatus::Ok}, {99, MidiStatus::InvalidArgument}, {200001, MidiStatus::InvalidArgument},
        {0, MidiStatus::InvalidArgument}};
    for (const auto& c : cases) {
        EXPECT_EQ(performance->setFrequency(c.hertz), c.result) << c.hertz;
        if (c.result == MidiStatus::Ok) {
            EXPECT_EQ(performance->getFrequency(), c.hertz);
        }
    }
}

// The decay time (to -60 dB) of the output after a short hit, from the
// backward-integrated energy between -5 and -25 dB.
double decaySeconds(const std::vector<float>& out, size_t fromFrame)
{
    // One entry more than there are frames, so the last frame has a zero to add to.
    std::vector<double> energy(out.size() / 2 + 1, 0.0);
    for (size_t f = out.size() / 2; f-- > fromFrame;)
        energy[f] = energy[f + 1] + double(out[f * 2]) * out[f * 2] + double(out[f * 2 + 1]) * out[f * 2 + 1];
    double t5 = -1;
    for (size_t f = fromFrame; f < out.size() / 2; ++f) {
        const double db = 10 * std::log10(energy[f] / energy[fromFrame]);
        // Comes before the -25 dB check, so t5 is set even when a single frame crosses both
        // levels.
        if (t5 < 0 && db <= -5) t5 = double(f) / Rate;
        if (db <= -25) return 3 * (double(f) / Rate - t5);
    }
    return -1;
}

TEST(MidiPerformance, ReverbDecaysInTheGivenTime)
{
    SmfWriter writer(480);
    // The piece lasts 9600 ticks, 10 s, longer than the 8 s rendered, so its end does not cut into
    // the tail.
    writer.track().control(9, 91, 127).note(9, 76, 127, 40).at(9600).endOfTrack();
    const auto hit = segmentOf(writer.bytes());
    for (float timeMs : {800.0f, 2500.0f}) {
        std::unique_ptr<MidiPerformance> performance;
        ASSERT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
        MidiReverb reverb;
        reverb.timeMs = timeMs;
        reverb.highFrequencyRatio = 0.999f; // the same decay at every frequency
        ASSERT_EQ(performance->setReverb(reverb), MidiStatus::Ok);
        performance->play(*hit);
        const std::vector<float> out = render(*performance, 8 * Rate, 4096);
        // Starts at 200 ms, when the hit of about 42 ms is over and the reverb remains. The
        // allowed error is 15 percent, so 0.68 to 0.92 s for the 800 ms case.
        EXPECT_NEAR(decaySeconds(out, Rate / 5), timeMs / 1000.0, timeMs / 1000.0 * 0.15) << timeMs;
    }
}

// The same file played by FluidSynth's own player on a synth of the same
// settings: the level and the first onset agree.
TEST(MidiPerformance, SoundsLikeFluidSynthPlayingTheFileAlone)
{
    const std::vector<uint8_t> bytes = moderatelyLoudPiece(2);
    const auto segment = segmentOf(bytes);
    std::unique_ptr<MidiPerformance> performance;
    ASSERT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
    performance->play(*segment);
    const std::vector<float> ours = render(*performance, 4 * Rate);

    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", Rate);
    fluid_settings_setnum(settings, "synth.gain", 0.55);
    // Makes the player count rendered samples instead of the system clock. This loop runs faster
    // than real time, and with the clock the notes would land on the wrong frames.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    ASSERT_NE(fluid_synth_sfload(synth, "/usr/share/sounds/sf2/default-GM.sf2", 1), FLUID_FAILED);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, bytes.data(), bytes.size());
    fluid_player_play(player);
    std::vector<float> theirs(4 * Rate * 2);
    // 192000 frames are exactly 375 blocks of 512, so the last write ends with the buffer. Left
    // goes to offset 0 and right to offset 1, each with a stride of 2, which gives the same
    // interleaving as ours.
    for (size_t done = 0; done < 4 * Rate; done += 512)
        fluid_synth_write_float(synth, 512, theirs.data() + done * 2, 0, 2, theirs.data() + done * 2, 1, 2);
    // The player uses the synth and the synth uses the settings, so they are deleted in that
    // order.
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);

    EXPECT_NEAR(dbfs(rms(ours, 0, 4 * Rate)), dbfs(rms(theirs, 0, 4 * Rate)), 0.5);
    const size_t a = firstSound(ours, 0, 0.01f), b = firstSound(theirs, 0, 0.01f);
    // The smaller is taken from the larger, as an unsigned difference the other way round would
    // wrap.
    EXPECT_LT(a > b ? a - b : b - a, 3 * Ms);
}

TEST(MidiPerformance, TheSoundFontIsLoadedOnceAndSharedByAllPerformances)
{
    std::unique_ptr<MidiPerformance> first;
    ASSERT_EQ(MidiPerformance::create(Rate, first), MidiStatus::Ok);
    // Read after the first creation and compared only with itself, because earlier tests in the
    // same process may have loaded the SoundFont already.
    const uint32_t loads = MidiTestHooks::soundFontLoadCount();
    std::unique_ptr<MidiPerformance> second, third;
    ASSERT_EQ(MidiPerformance::create(Rate, second), MidiStatus::Ok);
    ASSERT_EQ(MidiPerformance::create(22050, third), MidiStatus::Ok);
    EXPECT_EQ(MidiTestHooks::soundFontLoadCount(), loads);
    // all of them play, together and after one of them is gone
    const auto segment = segmentOf(woodBlockHits({0}, 480));
    second->play(*segment);
    first->play(*segment);
    // Removes one user in the middle of playing; the shared SoundFont has to stay loaded for the
    // others.
    first.reset();
    EXPECT_GT(rms(render(*second, 100 * Ms), 0, 100 * Ms), 0.001);
}

TEST(MidiPerformance, WithoutASoundFontCreationFailsClearlyAndNothingElseBreaks)
{
    std::unique_ptr<MidiPerformance> existing;
    ASSERT_EQ(MidiPerformance::create(Rate, existing), MidiStatus::Ok);
    MidiTestHooks::setSoundFontFolder(std::string(NEROVA_BINARY_DIR) + "/no-such-soundfont-folder");
    std::unique_ptr<MidiPerformance> performance;
    EXPECT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::NoSoundFont);
    EXPECT_FALSE(performance);
    EXPECT_NE(std::strstr(midiResultText(MidiStatus::NoSoundFont), "SoundFont"), nullptr);
    // the performance made before still plays
    const auto segment = segmentOf(woodBlockHits({0}, 480));
    existing->play(*segment);
    EXPECT_GT(rms(render(*existing, 100 * Ms), 0, 100 * Ms), 0.001);
    MidiTestHooks::clearSoundFontFolder();
    // The earlier failure is not remembered: once the folder is back to normal, creation works
    // again.
    EXPECT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
}

TEST(MidiPerformance, WithoutTheDefaultSoundFontTheOtherSf2FilesAreTriedInNameOrder)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(NEROVA_BINARY_DIR) / "midi-soundfont-fallback";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Each file is written through a temporary stream, which is closed at the end of its
    // statement, so the contents are on disk before the folder is searched.
    std::ofstream(folder / "a-broken.sf2") << "RIFF\x04\0\0\0sfbk"; // no SoundFont at all
    std::ofstream(folder / "b-notes.txt") << "not a SoundFont";
    // First in name order is the broken file, which has to be passed over, and the text file is no
    // candidate. The upper-case extension shows that case is ignored when looking for .sf2.
    fs::create_symlink(fs::canonical("/usr/share/sounds/sf2/default-GM.sf2"), folder / "c-gm.SF2");
    MidiTestHooks::setSoundFontFolder(folder.string());
    std::unique_ptr<MidiPerformance> performance;
    EXPECT_EQ(MidiPerformance::create(Rate, performance), MidiStatus::Ok);
    EXPECT_EQ(MidiTestHooks::loadedSoundFontPath(), (folder / "c-gm.SF2").string());
    MidiTestHooks::clearSoundFontFolder();
    // Lets go of the performance before the folder its SoundFont was loaded from is removed.
    performance.reset();
    fs::remove_all(folder);
}

} // namespace
} // namespace Nerova::Sys
