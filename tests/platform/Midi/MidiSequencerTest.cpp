#include "RecordingSink.h"
#include "support/GmPieces.h"
#include "support/SmfWriter.h"

#include <NerovaSys/Midi/MidiSequencer.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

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

std::shared_ptr<const MidiFile> loadBytes(const std::vector<uint8_t>& bytes)
{
    auto file = std::make_shared<MidiFile>();
    EXPECT_EQ(MidiFile::parse(bytes.data(), bytes.size(), *file), MidiStatus::Ok);
    return file;
}

// A loop whose pass lasts a fraction of a frame, or a few frames, is held
// after its first whole pass: it sends a handful of messages however long it
// plays, where every frame would otherwise be a seam. With repeats that end,
// the hold lasts what they would have, and the piece goes on after it.
TEST(MidiSequencer, ALoopOfAFewMillisecondsOrLessIsHeldInsteadOfWrappingEveryFrame)
{
    const struct {
        const char* what;
        uint32_t microsecondsPerQuarter;
        uint32_t ticks;
        uint16_t division;
        uint32_t repeats;
        uint64_t endFrame; // 0: it loops for ever
    } cases[] = {
        {"two ticks at one microsecond", 1, 2, 96, MidiPlaySettings::RepeatForever, 0},
        {"one tick of one quarter", 1, 1, 1, MidiPlaySettings::RepeatForever, 0},
        {"three milliseconds", 3000, 480, 480, MidiPlaySettings::RepeatForever, 0},
        {"a thousand repeats of a frame each", 1, 2, 96, 1000, 1001},
        // 144 frames a pass: the first, the one after the first seam, 99 more held
        {"a hundred repeats of three milliseconds", 3000, 480, 480, 100, 101 * 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = loadBytes(
            Nerova::Test::DegenerateMidi::shortPiece(c.microsecondsPerQuarter, c.ticks, c.division));
        MidiSequencer sequencer(Rate);
        RecordingSink sink;
        MidiPlaySettings settings;
        settings.repeats = c.repeats;
        sequencer.start(file, settings, sink);
        uint64_t ended = 0;
        for (uint64_t frame = 0; frame < 2 * Rate; frame += Rate / 100) {
            run(sequencer, sink, Rate / 100, Rate / 100);
            if (!sequencer.isPlaying() && ended == 0) ended = frame;
            EXPECT_LE(sequencer.getPosition(), file->length());
        }
        EXPECT_LT(sink.log.size(), 20u); // every frame a seam: 96,000 of them
        if (c.endFrame == 0) {
            EXPECT_TRUE(sequencer.isPlaying());
        } else {
            EXPECT_FALSE(sequencer.isPlaying());
            EXPECT_EQ(sink.log.back().kind, Recorded::Release);
            EXPECT_NEAR(double(sink.log.back().frame), double(c.endFrame), 2.0);
        }
    }
}

// A loop a little longer than that is music, however fast: it wraps at
// every seam.
TEST(MidiSequencer, ALoopOfTenMillisecondsStillWrapsAtEverySeam)
{
    const auto file = loadBytes(Nerova::Test::DegenerateMidi::shortPiece(10000, 480, 480));
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    MidiPlaySettings settings;
    settings.repeats = MidiPlaySettings::RepeatForever;
    sequencer.start(file, settings, sink);
    run(sequencer, sink, Rate, Rate / 100);
    // A pass every 480 frames: the note at each, a seam at the end of each
    // but the last, which falls on the next frame.
    EXPECT_EQ(sink.only(Recorded::ReleaseAndReset).size(), 99u);
    EXPECT_EQ(noteOnFrames(sink).size(), 100u);
}

// A loop of a few notes wraps at every seam however short it is, but one
// whose pass holds more events than the synthesizer can play in the time it
// lasts is held after its first whole pass, like a loop too short to play.
TEST(MidiSequencer, ALoopWhosePassPlaysMoreEventsThanItHasTimeForIsHeld)
{
    const struct {
        const char* what;
        uint32_t notes;
        size_t passes; // in one second
    } cases[] = {
        {"a hundred notes in ten milliseconds", 100, 100},
        {"a thousand notes in ten milliseconds", 1000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 480 ticks of 10 ms.
        SmfWriter writer(480);
        auto& track = writer.track();
        track.tempo(10000);
        for (uint32_t i = 0; i < c.notes; ++i) {
            track.at(i * 480 / c.notes).note(uint8_t(i % 16), uint8_t(i % 128), 100, 1);
        }
        track.at(480).endOfTrack();
        const auto file = load(writer);
        MidiSequencer sequencer(Rate);
        RecordingSink sink;
        MidiPlaySettings settings;
        settings.repeats = MidiPlaySettings::RepeatForever;
        sequencer.start(file, settings, sink);
        run(sequencer, sink, Rate, Rate / 100);
        EXPECT_TRUE(sequencer.isPlaying());
        EXPECT_EQ(noteOnFrames(sink).size(), c.passes * c.notes);
    }
}

// A burst of far more events at one tick than a block can carry goes out
// over the blocks after it, at most one event a frame and 256 more a block,
// all of them and in their order; the events after it keep their times.
TEST(MidiSequencer, AHugeBurstAtOneTickIsSpreadOverTheBlocksAfterIt)
{
    SmfWriter writer(480);
    auto& track = writer.track();
    constexpr uint32_t Burst = 20000;
    for (uint32_t i = 0; i < Burst; ++i) {
        track.control(uint8_t(i % 16), 7, uint8_t(i % 128));
    }
    // Half a second on, at 120 beats per minute: frame 24000.
    track.at(480).note(0, 60, 100, 240).at(960).endOfTrack();
    const auto file = load(writer);
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    sequencer.start(file, {}, sink);
    size_t sent = sink.log.size();
    for (int block = 0; block < 100; ++block) {
        run(sequencer, sink, 480, 480);
        EXPECT_LE(sink.log.size() - sent, 480u + 256u) << block;
        sent = sink.log.size();
    }
    const std::vector<Recorded> volumes = sink.only(Recorded::Channel, 0xB0);
    ASSERT_EQ(volumes.size(), Burst);
    for (uint32_t i = 0; i < Burst; ++i) {
        ASSERT_EQ(volumes[i].status, 0xB0 | (i % 16));
        ASSERT_EQ(volumes[i].data2, i % 128);
    }
    EXPECT_EQ(noteOnFrames(sink), std::vector<uint64_t>{24000});
}

// What a channel's state messages leave: controllers, the program with the
// bank it was picked from, pressure, pitch bend, and the registered and
// non-registered parameters that data entry sets.
class ChannelStateModel {
public:
    void apply(uint8_t status, uint8_t data1, uint8_t data2)
    {
        Channel& c = m_channels[status & 0x0F];
        switch (status & 0xF0) {
        case 0xB0:
            if (data1 == 121) {
                for (int n : {1, 11, 64, 65, 66, 67}) c.cc[n] = n == 11 ? 127 : 0;
                c.bend = 8192;
                c.pressure = 0;
                c.parameter = -1;
            } else if (data1 == 101 || data1 == 100) {
                c.parameter = (data1 == 101 ? (data2 << 7) | (c.cc[100] & 0x7F) : (c.cc[101] << 7) | data2);
            } else if (data1 == 99 || data1 == 98) {
                c.parameter =
                    0x10000 | (data1 == 99 ? (data2 << 7) | (c.cc[98] & 0x7F) : (c.cc[99] << 7) | data2);
            } else if ((data1 == 6 || data1 == 38 || data1 == 96 || data1 == 97) && c.parameter >= 0) {
                int& value = c.parameters[c.parameter];
                value = data1 == 6 ? (data2 << 7) | (value & 0x7F)
                    : data1 == 38  ? (value & ~0x7F) | data2
                    : data1 == 96  ? value + 1
                                   : value - 1;
            }
            c.cc[data1] = data2;
            break;
        case 0xC0:
            c.program = (c.cc[0] << 14) | (c.cc[32] << 7) | data1;
            break;
        case 0xD0:
            c.pressure = data1;
            break;
        case 0xE0:
            c.bend = data1 | data2 << 7;
            break;
        default:
            break;
        }
    }
    bool operator==(const ChannelStateModel& other) const { return m_channels == other.m_channels; }

private:
    struct Channel {
        std::array<int, 128> cc{};
        int program = 0;
        int pressure = 0;
        int bend = 8192;
        int parameter = -1;
        std::map<int, int> parameters;
        bool operator==(const Channel&) const = default;
    };
    std::array<Channel, 16> m_channels;
};

// Where the messages that play the state again begin, after the first seam
// or from a start point: past the seam's release, or past the reset a start
// begins with.
size_t replayBegins(const RecordingSink& sink, bool seam)
{
    const Recorded::Kind mark = seam ? Recorded::ReleaseAndReset : Recorded::ResetAll;
    size_t i = 0;
    while (i < sink.log.size() && sink.log[i].kind != mark) ++i;
    return i + 1;
}

// The seam, or the start point, of a loop from 1536 music ticks (960 file
// ticks) on for ever: either plays again the state the events before it set.
struct ReplayCase {
    const char* what;
    bool seam;
};
constexpr ReplayCase ReplayCases[] = {{"at a seam", true}, {"from a start point", false}};

void startAtReplayPoint(MidiSequencer& sequencer, RecordingSink& sink, const SmfWriter& writer, bool seam)
{
    MidiPlaySettings settings;
    settings.loopStart = 1536;
    settings.repeats = MidiPlaySettings::RepeatForever;
    if (!seam) settings.startPoint = 1536;
    sequencer.start(load(writer), settings, sink);
}

// At every seam, and from a start point, the channels are set again to what
// the events before leave them in, though a long history of state is played
// again as the few messages that still matter.
TEST(MidiSequencer, EachSeamAndStartPointSetsTheChannelsToTheStateThereInFewMessages)
{
    std::mt19937 random(4242);
    for (int round = 0; round < 20; ++round) {
        SmfWriter writer(480);
        auto& t = writer.track();
        ChannelStateModel history;
        const uint8_t kinds[] = {0xB0, 0xB0, 0xB0, 0xC0, 0xD0, 0xE0};
        const uint8_t controllers[] = {0, 32, 1, 7, 10, 11, 64, 91, 6, 38, 96, 97, 98, 99, 100, 101, 121};
        for (uint32_t i = 0; i < 3000; ++i) {
            const uint8_t channel = uint8_t(random() % 3);
            const uint8_t kind = kinds[random() % 6];
            uint8_t data1 = uint8_t(random() % 128);
            if (kind == 0xB0) data1 = controllers[random() % std::size(controllers)];
            const uint8_t data2 = uint8_t(random() % 128);
            t.at(i / 4).event(kind == 0xC0 || kind == 0xD0
                    ? std::vector<uint8_t>{uint8_t(kind | channel), data1}
                    : std::vector<uint8_t>{uint8_t(kind | channel), data1, data2});
            history.apply(uint8_t(kind | channel), data1, kind == 0xC0 || kind == 0xD0 ? 0 : data2);
        }
        t.at(960).note(0, 60, 100, 100).at(1440).endOfTrack();
        for (const ReplayCase& c : ReplayCases) {
            SCOPED_TRACE(c.what);
            MidiSequencer sequencer(Rate);
            RecordingSink sink;
            startAtReplayPoint(sequencer, sink, writer, c.seam);
            run(sequencer, sink, 2 * Rate, 480);
            // The messages played again, up to the loop's note.
            const size_t begin = replayBegins(sink, c.seam);
            ASSERT_LT(begin, sink.log.size()) << round;
            ChannelStateModel replayed;
            size_t messages = 0;
            for (size_t i = begin; i < sink.log.size() && (sink.log[i].status & 0xF0) != 0x90; ++i) {
                replayed.apply(sink.log[i].status, sink.log[i].data1, sink.log[i].data2);
                ++messages;
            }
            EXPECT_TRUE(replayed == history) << round;
            EXPECT_LT(messages, 1500u) << round;
        }
    }
}

// A history of state that all matters (parameters selected and set by data
// entry, far more than a block can carry) is played again at a seam or from
// a start point over the blocks after it: at most one message a frame and
// 256 more a block (start itself sends 256 at most), all of them in their
// order and before the loop's first note.
TEST(MidiSequencer, AHugeStateHistoryIsPlayedAgainOverTheBlocksAfterIt)
{
    std::mt19937 random(77);
    SmfWriter writer(480);
    auto& t = writer.track();
    ChannelStateModel history;
    constexpr uint32_t Groups = 15000;
    for (uint32_t i = 0; i < Groups; ++i) {
        const uint8_t channel = uint8_t(random() % 16);
        const bool registered = random() % 2 == 0;
        const uint8_t select[4] = {uint8_t(registered ? 101 : 99), uint8_t(random() % 2),
            uint8_t(registered ? 100 : 98), uint8_t(random() % 4)};
        const uint8_t entry = uint8_t(random() % 3 == 0 ? 96 : random() % 2 == 0 ? 6 : 38);
        const uint8_t value = uint8_t(random() % 128);
        for (const auto& [controller, data] :
            {std::pair{select[0], select[1]}, std::pair{select[2], select[3]},
                std::pair{uint8_t(6), uint8_t(i % 128)}, std::pair{entry, value}}) {
            t.at(i / 64).control(channel, controller, data);
            history.apply(uint8_t(0xB0 | channel), controller, data);
        }
    }
    // The loop lasts three seconds, long enough to play the history again.
    t.at(960).note(0, 60, 100, 100).at(480 * 8).endOfTrack();
    for (const ReplayCase& c : ReplayCases) {
        SCOPED_TRACE(c.what);
        MidiSequencer sequencer(Rate);
        RecordingSink sink;
        startAtReplayPoint(sequencer, sink, writer, c.seam);
        EXPECT_LE(sink.log.size(), 1u + 256u);
        constexpr uint32_t Block = 480;
        size_t largest = 0;
        for (size_t sent = sink.log.size(), block = 0; block < 500; ++block, sent = sink.log.size()) {
            run(sequencer, sink, Block, Block);
            // Beyond the budget, a seam's release.
            largest = std::max(largest, sink.log.size() - sent);
        }
        EXPECT_LE(largest, Block + 256u + 1u);
        const size_t begin = replayBegins(sink, c.seam);
        ASSERT_LT(begin, sink.log.size());
        ChannelStateModel replayed;
        size_t messages = 0;
        size_t i = begin;
        for (; i < sink.log.size() && (sink.log[i].status & 0xF0) != 0x90; ++i) {
            replayed.apply(sink.log[i].status, sink.log[i].data1, sink.log[i].data2);
            ++messages;
        }
        ASSERT_LT(i, sink.log.size()) << "the loop's note never came";
        EXPECT_TRUE(replayed == history);
        EXPECT_EQ(messages, 4u * Groups);
    }
}

// From a start point, a system exclusive message may have set any state: the
// messages before it are played again with it, in their order, and only
// after it do later values replace earlier ones.
TEST(MidiSequencer, StartPointPlaysSystemExclusiveStateInItsPlace)
{
    SmfWriter writer(480);
    writer.track()
        .control(0, 7, 10)
        .sysEx(0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .control(0, 7, 20)
        .control(0, 7, 30)
        .program(0, 5)
        .program(0, 6)
        .at(960)
        .endOfTrack();
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    MidiPlaySettings settings;
    settings.startPoint = 768;
    sequencer.start(load(writer), settings, sink);
    std::vector<std::array<uint8_t, 3>> replayed;
    for (const Recorded& r : sink.log) {
        if (r.kind == Recorded::SysEx) replayed.push_back({0xF0, 0, 0});
        if (r.kind == Recorded::Channel) replayed.push_back({r.status, r.data1, r.data2});
    }
    const std::vector<std::array<uint8_t, 3>> expected = {
        {0xB0, 7, 10}, {0xF0, 0, 0}, {0xB0, 7, 30}, {0xC0, 6, 0}};
    EXPECT_EQ(replayed, expected);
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

TEST(MidiSequencer, StopKeepsThePositionAndSendsNothingMore)
{
    MidiSequencer sequencer(Rate);
    RecordingSink sink;
    sequencer.start(load(quarterNotes()), MidiPlaySettings{}, sink);
    run(sequencer, sink, 36000, 512);
    const size_t logged = sink.log.size();
    sequencer.stop();
    EXPECT_FALSE(sequencer.isPlaying());
    EXPECT_EQ(sequencer.getPosition(), 1152u);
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
