#include "RecordingSink.h"
#include "support/SmfWriter.h"

#include <NerovaSys/Midi/MidiSequencer.h>

#include <gtest/gtest.h>

#include <array>

namespace Nerova::Sys {
namespace {

using Test::Recorded;
using Test::RecordingSink;
using Test::SmfWriter;

constexpr uint32_t Rate = 48000;

std::shared_ptr<const MidiFile> load(const SmfWriter& writer)
{
    auto file = std::make_shared<MidiFile>();
    const std::vector<uint8_t> bytes = writer.bytes();
    EXPECT_EQ(MidiFile::parse(bytes.data(), bytes.size(), *file), MidiStatus::Ok);
    return file;
}

void run(MidiSequencer& sequencer, RecordingSink& sink, uint64_t frames, uint32_t block)
{
    while (frames > 0) {
        const uint32_t n = uint32_t(std::min<uint64_t>(block, frames));
        sequencer.process(n, sink, [&](uint32_t, uint32_t count) { sink.frame += count; });
        frames -= n;
    }
}

std::vector<uint64_t> noteOnFrames(const RecordingSink& sink)
{
    std::vector<uint64_t> out;
    for (const Recorded& r : sink.only(Recorded::Channel, 0x90)) out.push_back(r.frame);
    return out;
}

// Quarter notes at 120 beats per minute (480 ticks per quarter): one every
// 24000 frames at 48 kHz, then the tempo halves at the third beat.
SmfWriter quarterNotes()
{
    SmfWriter writer(480);
    auto& track = writer.track();
    track.note(0, 60, 100, 240).at(480).note(0, 62, 100, 240).at(960).tempo(1000000);
    track.at(960).note(0, 64, 100, 240).at(1440).note(0, 65, 100, 240).at(1920).endOfTrack();
    return writer;
}

TEST(MidiSequencer, EventsFallOnTheSameFramesWhateverTheBlockSize)
{
    const auto file = load(quarterNotes());
    for (uint32_t block : {1u, 37u, 64u, 1000u, 48000u, 500000u}) {
        MidiSequencer sequencer(Rate);
        RecordingSink sink;
        sequencer.start(file, MidiPlaySettings{}, sink);
        run(sequencer, sink, 4 * Rate, block);
        EXPECT_EQ(noteOnFrames(sink), (std::vector<uint64_t>{0, 24000, 48000, 96000})) << block;
        EXPECT_EQ(sink.only(Recorded::Channel, 0x80).size(), 4u) << block;
    }
}

TEST(MidiSequencer, PositionCountsMusicTimeAndStopsAtTheEnd)
{
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    sequencer.start(load(quarterNotes()), MidiPlaySettings{}, sink);
    run(sequencer, sink, Rate, 500);
    EXPECT_EQ(sequencer.getPosition(), 1536u); // one second at 120 bpm
    run(sequencer, sink, Rate, 500);
    EXPECT_EQ(sequencer.getPosition(), 2304u); // the tempo halves at music time 1536
    run(sequencer, sink, 2 * Rate, 500);
    EXPECT_FALSE(sequencer.isPlaying());
    EXPECT_EQ(sequencer.getPosition(), 3072u);
    ASSERT_FALSE(sink.log.empty());
    EXPECT_EQ(sink.log.back().kind, Recorded::Release); // notes released at the end, controllers kept
    EXPECT_EQ(sink.log.back().frame, 144000u);
}

TEST(MidiSequencer, LoopWrapsToTheLoopStartAndPlaysTheRegionAgain)
{
    SmfWriter writer(480);
    writer.track()
        .program(0, 33)
        .control(0, 7, 90)
        .at(480)
        .note(0, 60, 100, 100)
        .at(960)
        .note(0, 62, 100, 100)
        .at(1440)
        .endOfTrack();
    const auto file = load(writer);
    struct Case {
        uint32_t repeats;
        std::vector<uint64_t> noteOns;
        bool playingAfter;
    } cases[] = {
        // loop [768, 1536): the beat at 480 ticks repeats; then the rest plays and the piece ends
        {2, {24000, 48000, 72000, 96000}, false},
        {MidiPlaySettings::RepeatForever, {24000, 48000, 72000, 96000, 120000}, true},
        {0, {24000, 48000}, false},
    };
    for (const Case& c : cases) {
        MidiSequencer sequencer(Rate);
        RecordingSink sink;
        MidiPlaySettings settings;
        settings.loopStart = 768;
        settings.loopEnd = 1536;
        settings.repeats = c.repeats;
        sequencer.start(file, settings, sink);
        run(sequencer, sink, 2 * Rate + Rate / 2 + 1, 333);
        std::vector<uint64_t> firstOns = noteOnFrames(sink);
        firstOns.resize(std::min(firstOns.size(), c.noteOns.size()));
        EXPECT_EQ(firstOns, c.noteOns) << c.repeats;
        EXPECT_EQ(sequencer.isPlaying(), c.playingAfter) << c.repeats;
        if (c.repeats == 0) continue;
        // At each seam the notes are released and the controllers reset, and
        // the state set before the loop start is played again.
        const std::vector<Recorded> seams = sink.only(Recorded::ReleaseAndReset);
        ASSERT_FALSE(seams.empty());
        EXPECT_EQ(seams[0].frame, 48000u);
        const std::vector<Recorded> programs = sink.only(Recorded::Channel, 0xC0);
        ASSERT_GE(programs.size(), 2u);
        EXPECT_EQ(programs[1].frame, 48000u);
        EXPECT_EQ(programs[1].data1, 33);
    }
}

TEST(MidiSequencer, InfiniteLoopPositionStaysInsideTheRegion)
{
    SmfWriter writer(480);
    writer.track().note(0, 60, 100, 240).at(1920).endOfTrack();
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    MidiPlaySettings settings;
    settings.repeats = MidiPlaySettings::RepeatForever; // loop end 0: the whole piece
    sequencer.start(load(writer), settings, sink);
    run(sequencer, sink, 10 * Rate + 12000, 4096); // five passes of two seconds and a quarter beat
    EXPECT_TRUE(sequencer.isPlaying());
    EXPECT_EQ(sequencer.getPosition(), 384u);
    EXPECT_EQ(noteOnFrames(sink), (std::vector<uint64_t>{0, 96000, 192000, 288000, 384000, 480000}));
}

TEST(MidiSequencer, StartPointPlaysTheStateBeforeItAndTheNoteSoundingThere)
{
    SmfWriter writer(480);
    writer.track()
        .program(0, 40)
        .note(0, 50, 100, 2000)
        .control(0, 10, 20)
        .at(480)
        .control(0, 7, 70)
        .tempo(250000)
        .at(960)
        .note(0, 60, 100, 100)
        .at(1440)
        .endOfTrack();
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    MidiPlaySettings settings;
    settings.startPoint = 1152; // 720 file ticks
    sequencer.start(load(writer), settings, sink);
    ASSERT_GE(sink.log.size(), 5u);
    EXPECT_EQ(sink.log[0].kind, Recorded::ResetAll);
    EXPECT_EQ(sink.only(Recorded::Channel, 0xC0).size(), 1u);
    EXPECT_EQ(sink.only(Recorded::Channel, 0xB0).size(), 2u);
    // the note held across the start point, after the state it plays with
    EXPECT_EQ(sink.log.back().status, 0x90);
    EXPECT_EQ(sink.log.back().data1, 50);
    EXPECT_EQ(sink.log.back().data2, 100);
    EXPECT_EQ(sequencer.getPosition(), 1152u);
    run(sequencer, sink, Rate, 100);
    // 384 music ticks at the chased tempo (a quarter every 0.25 s) is 6000 frames
    EXPECT_EQ(noteOnFrames(sink), (std::vector<uint64_t>{0, 6000}));
}

// From a start point the notes sounding there sound again, in the order they
// began: a held one until its own note-off, one released under the sustain
// pedal is let go at once for the pedal to hold. Notes that ended before the
// point or right at it, that the pedal let go, or that an all-notes-off
// ended, stay silent.
TEST(MidiSequencer, StartPointSoundsAgainTheNotesSoundingThere)
{
    SmfWriter writer(480);
    writer.track()
        .note(0, 60, 90, 1000)
        .note(0, 62, 80, 480)
        .at(240)
        .note(0, 64, 70, 480)
        .at(1440)
        .endOfTrack();
    writer.track().control(1, 64, 127).note(1, 67, 60, 240);
    writer.track().control(2, 64, 127).note(2, 69, 50, 240).at(480).control(2, 64, 0);
    writer.track().note(3, 72, 40, 1000).at(300).control(3, 123, 0);
    writer.track().at(100).note(4, 74, 30, 1000);
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    MidiPlaySettings settings;
    settings.startPoint = 1152; // 720 file ticks
    sequencer.start(load(writer), settings, sink);
    std::vector<std::array<uint8_t, 3>> chased;
    for (const Recorded& r : sink.log)
        if (r.kind == Recorded::Channel && (r.status & 0xE0) == 0x80)
            chased.push_back({r.status, r.data1, r.data2});
    const std::vector<std::array<uint8_t, 3>> expected = {
        {0x90, 60, 90}, {0x91, 67, 60}, {0x81, 67, 0}, {0x94, 74, 30}};
    EXPECT_EQ(chased, expected);
    // The held notes end where the piece ends them, 280 and 380 ticks on
    // (the note-off standing at the point itself goes out as it is).
    sink.log.clear();
    run(sequencer, sink, Rate / 2, 512);
    std::vector<std::pair<uint8_t, uint64_t>> released;
    for (const Recorded& r : sink.only(Recorded::Channel, 0x80)) released.push_back({r.data1, r.frame});
    EXPECT_EQ(released,
        (std::vector<std::pair<uint8_t, uint64_t>>{{64, 0}, {60, 14000}, {72, 14000}, {74, 19000}}));
}

TEST(MidiSequencer, StopKeepsThePositionAndResetsTheSynth)
{
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    sequencer.start(load(quarterNotes()), MidiPlaySettings{}, sink);
    run(sequencer, sink, 36000, 512);
    sequencer.stop(sink);
    EXPECT_FALSE(sequencer.isPlaying());
    EXPECT_EQ(sequencer.getPosition(), 1152u);
    EXPECT_EQ(sink.log.back().kind, Recorded::ResetAll);
    const size_t logged = sink.log.size();
    run(sequencer, sink, Rate, 512);
    EXPECT_EQ(sink.log.size(), logged);
    EXPECT_EQ(sequencer.getPosition(), 1152u);
}

TEST(MidiSequencer, AnEmptyPieceEndsAtOnce)
{
    SmfWriter writer;
    writer.track();
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    sequencer.start(load(writer), MidiPlaySettings{}, sink);
    run(sequencer, sink, 100, 100);
    EXPECT_FALSE(sequencer.isPlaying());
    EXPECT_EQ(sequencer.getPosition(), 0u);
}

} // namespace
} // namespace Nerova::Sys
