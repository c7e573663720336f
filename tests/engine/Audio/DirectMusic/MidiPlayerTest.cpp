// MIDI players rendered offline: loops, volume, pitch, pause, stop and the
// end of a tune, judged by what the engine renders.
#include "engine/Audio/MidiMutations.h"
#include "MidiPlaybackSupport.h"

#include <Nerova/Audio/DirectMusic/DirectMusicSegment.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

namespace Nerova::Test {
namespace {

TEST(MidiPlayer, LoopingTuneWrapsToItsLoopPointAndKeepsPlaying)
{
    MidiRig rig;
    // Beats 0-1 A4, beats 2-3 E5; the loop point is at beat 2 (tick 960
    // of 480 to the quarter: music time 1536).
    auto& player = rig.player(fluteMelody({69, 69, 76, 76}, 960), true);
    player.play();
    EXPECT_EQ(player.getLoopBegin(), 1536u);
    EXPECT_EQ(player.getTotalLength(), 3072u);

    const auto first = rig.render(2.5);
    EXPECT_NEAR(dominantHz(first, 0.05, 0.3), keyHz(69), 5);
    EXPECT_NEAR(dominantHz(first, 1.05, 0.3), keyHz(76), 8);
    // After the end at 2 s the tune goes on from beat 2, not from the start.
    EXPECT_NEAR(dominantHz(first, 2.05, 0.3), keyHz(76), 8);
    EXPECT_NEAR(static_cast<double>(player.getPlayedSamples()), 1536 + 0.5 * MusicTimePerSecond, 40);
    EXPECT_TRUE(player.polling());

    const auto later = rig.render(1.0); // through the next seam at 3.0 s
    EXPECT_NEAR(dominantHz(later, 0.55, 0.3), keyHz(76), 8);
    EXPECT_GT(rmsOf(later, 0.55, 0.3), 0.01);
}

TEST(MidiPlayer, TuneWithoutLoopPointLoopsWhole)
{
    // The decoder's (tick, division) pair is no loop range: the player must
    // start at (0, 0) and loop the whole tune.
    MidiRig rig;
    auto& player = rig.player(fluteMelody({69, 76}), true);
    EXPECT_EQ(player.getLoopBegin(), 0u);
    EXPECT_EQ(player.getLoopLength(), 0u);
    player.play();
    const auto out = rig.render(1.5);
    EXPECT_NEAR(static_cast<double>(player.getPlayedSamples()), 0.5 * MusicTimePerSecond, 40);
    EXPECT_NEAR(dominantHz(out, 1.05, 0.3), keyHz(69), 5);
}

TEST(MidiPlayer, LoopPointOnTheLastTickLoopsTheWholeTune)
{
    MidiRig rig;
    auto& player = rig.player(fluteMelody({69, 76}, 960), true);
    player.play();
    const auto out = rig.render(1.5);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(dominantHz(out, 1.05, 0.3), keyHz(69), 5);
}

TEST(MidiPlayer, HostLoopRangeIsMusicTime)
{
    MidiRig rig;
    auto& player = rig.player(fluteMelody({69, 76, 81, 81}), true);
    player.setLoopRange(768, 768); // beat 1 only
    player.play();
    const auto out = rig.render(2.2);
    EXPECT_NEAR(dominantHz(out, 1.55, 0.3), keyHz(76), 8);
    EXPECT_LT(player.getPlayedSamples(), 1536u);
}

TEST(MidiPlayer, FadeToZeroIsSilentThroughTheNextLoop)
{
    MidiRig rig;
    auto& player = rig.player(fluteMelody({69, 69, 76, 76}, 960), true);
    player.play();
    const auto loud = rig.render(0.5);
    const double full = rmsOf(loud, 0.05, 0.3);
    EXPECT_GT(full, 0.01);

    // Steps of a fade: each one quieter.
    double previous = full;
    for (float volume : {0.75f, 0.5f, 0.25f}) {
        player.setVolume(volume);
        const auto step = rig.render(0.1);
        const double level = rmsOf(step, 0.02, 0.08);
        EXPECT_LT(level, previous) << volume;
        previous = level;
    }
    player.setVolume(0.0f);
    // Through the seam at 2 s and the notes after it.
    const auto quiet = rig.render(2.5);
    EXPECT_TRUE(silentFrom(quiet, 0.02));
    EXPECT_TRUE(player.polling());

    player.setVolume(1.0f);
    EXPECT_GT(rmsOf(rig.render(0.5), 0.05, 0.4), 0.01);
}

TEST(MidiPlayer, PauseAndResumeContinueAtThePausedPosition)
{
    MidiRig rig;
    // Four beats of A4, then four of E5.
    auto& player = rig.player(fluteMelody({69, 69, 69, 69, 76, 76, 76, 76}));
    player.play();
    rig.render(1.2);
    player.pause(true);
    EXPECT_EQ(player.getPlayingState(), PlayingState::Paused);
    const uint64_t paused = player.getPlayedSamples();
    EXPECT_NEAR(static_cast<double>(paused), 1.2 * MusicTimePerSecond, 40);
    EXPECT_TRUE(silentFrom(rig.render(0.5), 0.01));
    EXPECT_TRUE(player.polling());

    player.pause(false);
    EXPECT_EQ(player.getPlayingState(), PlayingState::Playing);
    const auto resumed = rig.render(1.2);
    EXPECT_NEAR(static_cast<double>(player.getPlayedSamples()),
        static_cast<double>(paused) + 1.2 * MusicTimePerSecond, 40);
    // Tune time 2.05 s onwards is E5; from the start it would still be A4.
    EXPECT_NEAR(dominantHz(resumed, 0.85, 0.3), keyHz(76), 8);
}

TEST(MidiPlayer, ResumeSoundsTheNoteHeldAtThePauseAndPlaysTheNextOnTime)
{
    MidiRig rig;
    // A4 from 0 to 0.417 s, E5 from 0.5 to 0.917 s, A5 from 1.0 s.
    const auto tune = fluteMelody({69, 76, 81});
    auto& uninterrupted = rig.player(tune);
    uninterrupted.play();
    const auto whole = rig.render(1.2);
    uninterrupted.stop();

    auto& player = rig.player(tune);
    player.play();
    rig.render(0.6);
    player.pause(true);
    const uint64_t paused = player.getPlayedSamples();
    EXPECT_EQ(paused, 921u);
    EXPECT_TRUE(silentFrom(rig.render(0.3), 0.01));

    player.pause(false);
    const auto resumed = rig.render(0.6);
    // The E5 held at the pause sounds on for its last 0.317 s, at once.
    EXPECT_GT(rmsOf(resumed, 0.0, 0.02), 0.01);
    EXPECT_NEAR(dominantHz(resumed, 0.02, 0.25), keyHz(76), 8);
    EXPECT_GT(rmsOf(resumed, 0.02, 0.25), 0.5 * rmsOf(resumed, 0.45, 0.1));
    // A5 begins 0.4 s after the resume, where the tune has it: its onset
    // there is the one of the tune played without a pause, 0.6 s on.
    const auto a5Onset = [](const std::vector<float>& out, double from) {
        for (double t = from; t < from + 0.3; t += 0.001)
            if (Fixtures::tonePower(leftOf(out, t, 0.01), Rate, keyHz(81)) > 1e-3) return t;
        return -1.0;
    };
    // The pause glided out over 256 frames of the music, which it heard.
    const double glide = 256.0 / Rate;
    EXPECT_NEAR(a5Onset(resumed, 0.3) + 0.6 + glide, a5Onset(whole, 0.9), 0.0015);
    EXPECT_NEAR(dominantHz(resumed, 0.45, 0.1), keyHz(81), 10);
    EXPECT_EQ(player.getPlayedSamples(), (2u * 28800u + 256u) * 1536u / 48000u);
}

TEST(MidiPlayer, PlayAfterPauseAndResumeStartsFromTheBeginning)
{
    MidiRig rig;
    auto& player = rig.player(fluteMelody({69, 69, 69, 69, 76, 76, 76, 76}));
    player.play();
    rig.render(2.1);
    player.pause(true);
    player.pause(false);
    rig.render(0.1);
    player.stop();
    player.play();
    const auto out = rig.render(0.4);
    EXPECT_NEAR(static_cast<double>(player.getPlayedSamples()), 0.4 * MusicTimePerSecond, 40);
    EXPECT_NEAR(dominantHz(out, 0.05, 0.3), keyHz(69), 5);
}

TEST(MidiPlayer, PitchChangesTheRenderedFrequency)
{
    const struct {
        float pitch;
        double factor;
    } cases[] = {{1.0f, 1.0}, {2.0f, 2.0}, {0.5f, 0.5}, {1.5f, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        MidiRig rig;
        auto& player = rig.player(fluteMelody({69, 69}));
        player.setPitch(c.pitch);
        player.play();
        // The first note lasts 0.42 s at pitch 1, shorter or longer with it.
        const auto out = rig.render(0.4 / c.factor);
        EXPECT_NEAR(dominantHz(out, 0.05 / c.factor, 0.3 / c.factor), keyHz(69) * c.factor, 6 * c.factor);
    }
}

TEST(MidiPlayer, StopGlidesOutAndIsSilentAfter)
{
    MidiRig rig;
    auto& player = rig.player(fluteMelody({69, 69, 69}), true);
    player.play();
    EXPECT_GT(rmsOf(rig.render(0.3), 0.1, 0.2), 0.01);
    player.stop();
    EXPECT_EQ(player.getPlayingState(), PlayingState::Stopped);
    EXPECT_TRUE(silentFrom(rig.render(0.5), 0.006)); // after a glide of about 5 ms
    EXPECT_FALSE(player.polling());
}

TEST(MidiPlayer, TuneEndsByItselfWhenNotLooping)
{
    MidiRig rig;
    auto& player = rig.player(fluteMelody({69}));
    player.play();
    rig.render(0.4);
    EXPECT_TRUE(player.polling());
    EXPECT_EQ(player.getPlayingState(), PlayingState::Playing);
    rig.render(0.2);
    EXPECT_FALSE(player.polling());
    EXPECT_EQ(player.getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(player.getPlayedSamples(), player.getTotalLength());
    EXPECT_EQ(player.getTotalLength(), 768u);
}

TEST(MidiPlayer, ReverbLevelLengthensTheTail)
{
    // One short, loud, wet note; the tune lasts on so the tail is heard.
    Fixtures::MidiFileWriter midi(480);
    const size_t t = midi.addTrack();
    midi.programChange(t, 0, 0, 115).controlChange(t, 0, 0, 91, 127).controlChange(t, 0, 0, 93, 0);
    midi.noteOn(t, 0, 0, 76, 127).noteOff(t, 40, 0, 76).endOfTrack(t, 1400);
    const Bytes file = midi.bytes();
    auto tailOf = [&](float level) {
        MidiRig rig(1, level);
        auto& player = rig.player(file);
        player.play();
        const auto out = rig.render(1.4);
        return rmsOf(out, 0.5, 0.8);
    };
    const double usual = tailOf(0.75f);
    EXPECT_NEAR(tailOf(1.0f), usual, usual * 0.01); // every level up to 1 gives the same room
    EXPECT_GT(tailOf(3.5f), usual * 2);
}

TEST(MidiPlayer, ThreeDimensionalSettingsMeanNothing)
{
    MidiRig rig;
    auto& player = rig.player(fluteMelody({69}));
    player.setPosition(Vector3(1, 2, 3));
    player.setEmitterMaxDistance(50);
    EXPECT_FALSE(player.is3DSoundEnabled());
    EXPECT_EQ(player.getPosition().x, 0.0f);
    EXPECT_EQ(player.getEmitterMaxDistance(), 0.0f);
}

TEST(MidiSegmentLaws, VolumePitchReverbAndLoopConversion)
{
    const struct {
        float volume;
        int32_t hundredths;
    } volumes[] = {{1.0f, 100}, {0.75f, -189}, {0.5f, -1125}, {0.25f, -2604}, {0.0f, -9600}};
    for (const auto& c : volumes) {
        EXPECT_EQ(DirectMusicSegment::masterVolumeFor(c.volume), c.hundredths) << c.volume;
    }
    EXPECT_EQ(DirectMusicSegment::frequencyFor(1.0f), 22050u);
    EXPECT_EQ(DirectMusicSegment::frequencyFor(0.5f), 11025u);
    EXPECT_EQ(DirectMusicSegment::frequencyFor(2.0f), 44100u);
    // Levels up to 1 give 800 ms; a high one stays within what the room takes.
    EXPECT_NEAR(DirectMusicSegment::reverbTimeFor(0.75f), 800.0f, 0.01f);
    EXPECT_NEAR(DirectMusicSegment::reverbTimeFor(2.0f), 1599.999f, 0.01f);
    EXPECT_EQ(DirectMusicSegment::reverbTimeFor(10.0f), 3000.0f);

    const struct {
        uint32_t tick;
        uint32_t division;
        uint32_t musicTime;
    } loops[] = {
        {960, 480, 1536}, {1920, 96, 15360}, {10000000, 480, 16000000}, // beyond 32 bits on the way
        {960, 0, 0}, {960, 0xE728, 0}, // no division, SMPTE frames
    };
    for (const auto& c : loops) {
        EXPECT_EQ(DirectMusicAudioPlayer::loopTickToMusicTime(c.tick, c.division), c.musicTime) << c.tick;
    }
}

TEST(MidiPlayer, SmpteDivisionPlaysWithoutLoopPoint)
{
    MidiRig rig;
    // 25 frames a second of 40 ticks each.
    auto& player = rig.player(fluteMelody({69, 76}, 500, 0xE728, 500), true);
    player.play();
    EXPECT_EQ(player.getLoopBegin(), 0u);
    rig.render(0.2);
    EXPECT_TRUE(player.isPlaying());
}

TEST(MidiPlayer, DamagedFilesPlayOrFailWithEngineErrors)
{
    MidiRig rig;
    const Bytes original = fluteMelody({69, 72, 76, 81}, 960);
    for (const Bytes& file : mutatedMidiFiles(original, 150, 777)) {
        try {
            RefPtr<DirectMusicAudioPlayer> player(
                new (MemoryFlag::Engine) DirectMusicAudioPlayer(&rig.device()));
            auto decoder = attached<MidiDecoder>(file);
            player->initializeDecoder(decoder.get(), false);
            player->setLoopEnabled(true);
            player->play();
            rig.render(0.02);
            player->polling();
            player->pause(true);
            player->pause(false);
            rig.render(0.01);
        } catch (const Exception&) { }
    }
}

} // namespace
} // namespace Nerova::Test

namespace Nerova::Test {
namespace {

// What fails below the player after its file has loaded (the synthesizer's
// voice refusing to start or to take a frequency) reaches the caller as an
// engine error with the layer's reason, and leaves the player stopped.
TEST(MidiPlayer, FailuresBelowThePlayerAreRaisedToTheCaller)
{
    const struct {
        const char* what;
        Sys::AudioOperation operation;
        bool duringPlay;
    } cases[] = {
        {"voice start", Sys::AudioOperation::Start, true},
        {"frequency", Sys::AudioOperation::SetFrequencyRatio, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MidiRig rig;
        auto& player = rig.player(fluteMelody({69, 69}));
        Sys::AudioTestHooks::failNext(c.operation, Sys::AudioStatus::Failed);
        if (c.duringPlay) {
            EXPECT_THROW(player.play(), COMException);
            EXPECT_FALSE(player.isPlaying());
            EXPECT_FALSE(player.polling());
        } else {
            EXPECT_THROW(player.setPitch(1.5f), COMException);
        }
        Sys::AudioTestHooks::clearFailures();
        player.play();
        EXPECT_GT(rmsOf(rig.render(0.3), 0.05, 0.2), 0.01);
    }
}

} // namespace
} // namespace Nerova::Test
