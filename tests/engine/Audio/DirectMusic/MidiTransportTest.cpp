// MIDI players at their transport changes, rendered offline: stop, pause,
// resume and release glide instead of cutting, a pause keeps the notes as
// they were, and the end of a tune rings out to silence. The thresholds are
// relative to the rendered signal, so they hold with any General MIDI
// SoundFont.
#include "MidiPlaybackSupport.h"
#include "support/SmfWriter.h"

#include <cmath>
#include <functional>
#include <string>

namespace Nerova::Test {
namespace {

/// A dry organ chord (C4, E4, G4) held from the start for `seconds`, at 120
/// beats per minute (960 ticks a second).
Fixtures::Bytes organChord(double seconds = 3.0)
{
    SmfWriter writer(480);
    const auto held = static_cast<uint32_t>(seconds * 960);
    writer.track()
        .program(0, 16)
        .control(0, 91, 0)
        .control(0, 93, 0)
        .note(0, 60, 100, held)
        .note(0, 64, 100, held)
        .note(0, 67, 100, held)
        .at(held + 480)
        .endOfTrack();
    return writer.bytes();
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Every transport change of a sounding chord moves the output by no more
// than twice the chord's own largest step from one frame to the next: the
// stop, the pause and the release of a playing player glide out, the resume
// glides back in, and a play while the chord sounds starts it afresh as the
// old one glides out. Each at several times, as a cut is only as loud as the
// signal where it falls.
TEST(MidiTransport, ChangesGlideWithinTwiceTheSignalsOwnLargestStep)
{
    const struct {
        const char* what;
        std::function<void(RefPtr<DirectMusicAudioPlayer>&)> change;
        bool resumes; // measured at the resume after a pause
        bool sounds; // the chord sounds on after the change
    } cases[] = {
        {"stop", [](RefPtr<DirectMusicAudioPlayer>& p) { p->stop(); }, false, false},
        {"pause", [](RefPtr<DirectMusicAudioPlayer>& p) { p->pause(true); }, false, false},
        {"resume", [](RefPtr<DirectMusicAudioPlayer>& p) { p->pause(false); }, true, true},
        {"release while playing", [](RefPtr<DirectMusicAudioPlayer>& p) { p.reset(); }, false, false},
        // The chord struck again from the start, as the old one glides out.
        {"play while playing", [](RefPtr<DirectMusicAudioPlayer>& p) { p->play(); }, false, true},
    };
    const Fixtures::Bytes chord = organChord();
    for (const auto& c : cases) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(k));
            MidiRig rig;
            RefPtr<DirectMusicAudioPlayer> player(
                new (MemoryFlag::Engine) DirectMusicAudioPlayer(&rig.device()));
            auto decoder = attached<MidiDecoder>(chord);
            player->initializeDecoder(decoder.get(), false);
            player->play();
            // Times in different quanta and synthesizer blocks.
            std::vector<float> before = rig.render(0.5 + 0.0113 * k);
            const double own = largestStep(before, 0.2, 0.3);
            ASSERT_GT(peakOf(before, 0.2, 0.3), 0.02) << "the chord sounds";
            if (c.resumes) {
                player->pause(true);
                before = rig.render(0.2 + 0.0071 * k);
            }
            const double at = static_cast<double>(before.size() / 2) / Rate;
            c.change(player);
            const std::vector<float> out = joined(before, rig.render(0.05));
            EXPECT_LE(largestStep(out, at - 0.01, 0.05), 2.0 * own) << "own largest step " << own;
            if (c.sounds) {
                EXPECT_GT(peakOf(out, at + 0.02, 0.03), 0.02) << "the chord is back";
            } else {
                EXPECT_TRUE(silentFrom(out, at + 0.016)) << "silent after the glide";
            }
        }
    }
}

// A pause keeps the synthesizer as it was: a note that had decayed under the
// sustain pedal, or under its key, goes on at the level it had, not struck
// again; and the music goes on from where it was.
TEST(MidiTransport, HeldNotesGoOnAfterAResumeAtTheLevelTheyHad)
{
    const struct {
        const char* what;
        uint8_t program;
        bool pedal;
    } cases[] = {
        {"piano under the sustain pedal", 0, true},
        {"piano under its key", 0, false},
        {"organ under the sustain pedal", 19, true},
        {"vibraphone under the sustain pedal", 11, true},
    };
    constexpr double PausedAt = 2.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmfWriter writer(480);
        auto& t = writer.track().program(0, c.program).control(0, 91, 0).control(0, 93, 0);
        if (c.pedal) {
            t.control(0, 64, 127).note(0, 60, 110, 96).note(0, 67, 110, 96).at(4800).control(0, 64, 0);
        } else {
            t.note(0, 60, 110, 4800).note(0, 67, 110, 4800);
        }
        t.at(5280).endOfTrack();
        const Fixtures::Bytes tune = writer.bytes();

        MidiRig rig;
        auto& uninterrupted = rig.player(tune);
        uninterrupted.play();
        const auto whole = rig.render(PausedAt + 1.0);
        uninterrupted.stop();
        rig.render(0.1);

        auto& player = rig.player(tune);
        player.play();
        rig.render(PausedAt);
        player.pause(true);
        rig.render(0.5);
        player.pause(false);
        const auto resumed = rig.render(0.5);
        // The pause glided out over 256 frames of the music, which were heard.
        const double glide = 256.0 / Rate;
        const double expected = rmsOf(whole, PausedAt + glide + 0.05, 0.3);
        ASSERT_GT(expected, 1e-4) << "the note still sounds";
        EXPECT_LE(std::fabs(decibels(rmsOf(resumed, 0.05, 0.3) / expected)), 10.0)
            << "resumed " << rmsOf(resumed, 0.05, 0.3) << ", unpaused " << expected;
    }
}

/// A piano chord released right at the end of the tune, with a reverb send,
/// after `restSeconds` of silence.
Fixtures::Bytes chordToTheEnd(double restSeconds = 0.0)
{
    SmfWriter writer(480);
    const auto rest = static_cast<uint32_t>(restSeconds * 960);
    writer.track()
        .program(0, 0)
        .control(0, 91, 100)
        .at(rest)
        .note(0, 60, 110, 480)
        .note(0, 64, 110, 480)
        .note(0, 67, 110, 480)
        .at(rest + 480)
        .endOfTrack();
    return writer.bytes();
}

// A tune that ends by itself reports stopped at its length, while its last
// notes' release and the reverb ring on and die away below -60 dBFS before
// the output falls silent, a few seconds at most after the end.
TEST(MidiTransport, TheEndOfATuneRingsOutToSilence)
{
    for (float reverbLevel : {0.75f, 3.5f}) {
        SCOPED_TRACE(reverbLevel);
        MidiRig rig(1, reverbLevel);
        auto& player = rig.player(chordToTheEnd());
        player.play();
        const auto played = rig.render(0.49);
        EXPECT_TRUE(player.polling());
        const auto atTheEnd = rig.render(0.02);
        EXPECT_FALSE(player.polling());
        EXPECT_EQ(player.getPlayingState(), PlayingState::Stopped);
        EXPECT_EQ(player.getPlayedSamples(), player.getTotalLength());
        const auto tail = joined(atTheEnd, rig.render(5.0));
        // Still heard well after the end, where a cut would be silent.
        EXPECT_GT(peakOf(tail, 0.1, 0.1), 1e-3);
        const double silence = silenceBegins(tail);
        EXPECT_LT(silence, 4.2);
        EXPECT_GT(silence, 0.2);
        EXPECT_LT(decibels(peakOf(tail, silence - 0.01, 0.01)), -60.0)
            << "cut at " << silence << " s after the end";
        EXPECT_GT(peakOf(played, 0.1, 0.3), 0.05);
    }
}

/// A loud organ chord ending the tune, its release lengthened a hundred
/// times (to the longest the synthesizer allows) through its SoundFont
/// controls, so that it rings for many seconds with any SoundFont.
Fixtures::Bytes chordWithALongRelease()
{
    SmfWriter writer(480);
    const uint16_t offset = 8192 + 8000 / 2; // +8000 timecents on the release time
    writer.track()
        .program(0, 19)
        .control(0, 91, 0)
        .control(0, 93, 0)
        .control(0, 7, 127)
        .control(0, 99, 120)
        .control(0, 98, 38)
        .control(0, 38, uint8_t(offset & 0x7F))
        .control(0, 6, uint8_t(offset >> 7))
        .note(0, 60, 120, 480)
        .note(0, 64, 120, 480)
        .note(0, 67, 120, 480)
        .at(480)
        .endOfTrack();
    return writer.bytes();
}

// A tail still heard when the longest wait is over fades out instead of
// being cut there, to below -60 dBFS before silence, a second or so later;
// a stop during that fade glides out from the faded level.
TEST(MidiTransport, ATailThatRingsTooLongFadesOutToSilence)
{
    const Fixtures::Bytes tune = chordWithALongRelease();
    {
        MidiRig rig;
        auto& player = rig.player(tune);
        player.play();
        const auto out = rig.render(8.0);
        ASSERT_GT(peakOf(out, 4.4, 0.05), 1e-3) << "the release still sounds after the longest wait";
        const double silence = silenceBegins(out);
        EXPECT_LT(silence, 0.5 + 5.5);
        EXPECT_LT(decibels(peakOf(out, silence - 0.01, 0.01)), -60.0) << "cut at " << silence << " s";
    }
    for (double stopAt : {4.6, 4.9}) {
        SCOPED_TRACE(stopAt);
        MidiRig rig;
        auto& player = rig.player(tune);
        player.play();
        const auto fading = rig.render(stopAt);
        const double own = largestStep(fading, stopAt - 0.1, 0.1);
        ASSERT_GT(own, 0.0) << "still heard";
        player.stop();
        const auto out = joined(fading, rig.render(0.1));
        EXPECT_LE(largestStep(out, stopAt - 0.01, 0.05), 2.0 * own);
        EXPECT_TRUE(silentFrom(out, stopAt + 0.02));
    }
}

// A play during the ring-out glides the tail out and starts the tune afresh;
// a stop glides it out; a player let go during it (a jingle's sound released
// as soon as it ends) leaves the tail to ring out, and the MIDI manager lets
// it go once it has.
TEST(MidiTransport, TheRingOutGlidesOutAtAPlayOrStopAndOutlivesItsPlayer)
{
    for (const char* action : {"play", "stop"}) {
        SCOPED_TRACE(action);
        MidiRig rig;
        auto& player = rig.player(chordToTheEnd(0.5));
        player.play();
        const auto played = rig.render(1.03);
        ASSERT_FALSE(player.polling());
        const auto ringing = rig.render(0.0513);
        const double own = largestStep(ringing, 0.0, 0.05);
        ASSERT_GT(peakOf(ringing, 0.0, 0.05), 1e-3);
        if (std::string(action) == "play") {
            player.play();
        } else {
            player.stop();
        }
        const auto out = joined(ringing, rig.render(0.6));
        EXPECT_LE(largestStep(out, 0.04, 0.03), 2.0 * own);
        // After the glide (from the next quantum on): the new play's rest,
        // or silence.
        EXPECT_LT(peakOf(out, 0.0513 + 0.02, 0.4), 1e-6);
        if (std::string(action) == "play") {
            EXPECT_TRUE(player.polling());
            EXPECT_GT(peakOf(out, 0.0513 + 0.5, 0.1), 0.05) << "the chord of the new play";
        }
        EXPECT_GT(peakOf(played, 0.6, 0.3), 0.05);
    }

    MidiRig rig;
    RefPtr<DirectMusicAudioPlayer> player(new (MemoryFlag::Engine) DirectMusicAudioPlayer(&rig.device()));
    auto decoder = attached<MidiDecoder>(chordToTheEnd());
    player->initializeDecoder(decoder.get(), false);
    player->play();
    rig.render(0.52);
    ASSERT_FALSE(player->polling());
    player.reset();
    rig.device().update();
    EXPECT_EQ(rig.manager().getRingingOutCount(), 1);
    const auto tail = rig.render(5.0);
    EXPECT_GT(peakOf(tail, 0.1, 0.1), 1e-3);
    EXPECT_LT(silenceBegins(tail), 4.2);
    rig.device().update();
    EXPECT_EQ(rig.manager().getRingingOutCount(), 0);

    // Paused in its ring-out, a tune is not pulled, so it is not kept to
    // ring out when its player goes.
    RefPtr<DirectMusicAudioPlayer> pausedPlayer(
        new (MemoryFlag::Engine) DirectMusicAudioPlayer(&rig.device()));
    auto pausedDecoder = attached<MidiDecoder>(chordToTheEnd());
    pausedPlayer->initializeDecoder(pausedDecoder.get(), false);
    pausedPlayer->play();
    rig.render(0.52);
    pausedPlayer->pause(true);
    pausedPlayer.reset();
    EXPECT_EQ(rig.manager().getRingingOutCount(), 0);
}

} // namespace
} // namespace Nerova::Test
