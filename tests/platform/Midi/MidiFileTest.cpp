/*
 * Checks how Standard MIDI File bytes become one merged, timed event list. Most tests build a file
 * in memory with SmfWriter, parse it through parsed() and compare the events, often after
 * channelEvents() has dropped tempo and system exclusive entries. Times are expected in music
 * time, 768 units to a quarter note, whatever division the file uses. The last two tests call the
 * parser directly, since they expect refusals, and check that a refused file leaves no events
 * behind.
 */
#include "support/GmPieces.h"
#include "support/SmfWriter.h"

#include <NerovaSys/Midi/MidiFile.h>

#include <gtest/gtest.h>

namespace Nerova::Sys {
namespace {

using Test::SmfTrack;
using Test::SmfWriter;

// Uses EXPECT because the ASSERT macros need a function that returns void; after a failed parse
// the caller still gets the file object, and its own checks go on from there.
MidiFile parsed(const std::vector<uint8_t>& bytes)
{
    MidiFile file;
    EXPECT_EQ(MidiFile::parse(bytes.data(), bytes.size(), file), MidiStatus::Ok);
    return file;
}

std::vector<MidiEvent> channelEvents(const MidiFile& file)
{
    std::vector<MidiEvent> out;
    for (const MidiEvent& e : file.events())
        if (e.kind == MidiEvent::Kind::Channel) out.push_back(e);
    return out;
}

// With a quarter-note division the result is tick * 768 / division: tick 3 at division 1 gives
// 2304. A negative high byte marks SMPTE time instead, where frames times ticks make a second: 30
// * 80 = 2400 ticks, again 1536 units.
TEST(MidiFile, FileTicksBecomeMusicTimeForEveryDivision)
{
    struct Case {
        uint16_t division;
        uint32_t tick;
        uint64_t musicTime;
    } cases[] = {
        {480, 480, 768},
        {480, 960, 1536},
        {96, 96, 768},
        {768, 100, 100},
        {1, 3, 2304},
        // SMPTE: 25 frames of 40 ticks, 1000 ticks a second; a second is two quarters at the default tempo
        {uint16_t(uint8_t(-25) << 8 | 40), 1000, 1536},
        {uint16_t(uint8_t(-30) << 8 | 80), 2400, 1536},
    };
    for (const Case& c : cases) {
        SmfWriter writer(c.division);
        writer.track().at(c.tick).noteOn(0, 60, 100);
        const MidiFile file = parsed(writer.bytes());
        ASSERT_EQ(channelEvents(file).size(), 1u) << c.division;
        EXPECT_EQ(channelEvents(file)[0].time, c.musicTime) << c.division;
        EXPECT_EQ(file.length(), c.musicTime) << c.division;
    }
}

TEST(MidiFile, TracksMergeInTimeOrderEarlierTracksFirst)
{
    SmfWriter writer(480, 1);
    writer.track().at(0).program(0, 5).at(480).noteOn(0, 60, 100).at(960).noteOff(0, 60);
    writer.track().at(240).noteOn(1, 64, 90).at(480).noteOn(1, 67, 90).at(1920).noteOff(1, 64);
    const std::vector<MidiEvent> events = channelEvents(parsed(writer.bytes()));
    // Ticks scale by 768 / 480, so 240 becomes 384. Both tracks have an event at tick 480, music
    // time 768, and there the first track's 0x90 has to precede the second's 0x91.
    const std::vector<std::pair<uint64_t, uint8_t>> expected = {
        {0, 0xC0}, {384, 0x91}, {768, 0x90}, {768, 0x91}, {1536, 0x80}, {3072, 0x81}};
    // Stops the test on a wrong count, as the loop below indexes both lists by the expected size.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].time, expected[i].first) << i;
        EXPECT_EQ(events[i].status, expected[i].second) << i;
    }
}

// Thousands of tracks, most of one event, merge like two: in time order, and
// at equal times the earlier track first (the long track before every short
// one, the short ones in their order).
TEST(MidiFile, ThousandsOfTracksMergeInTimeOrderEarlierTracksFirst)
{
    for (uint32_t shortTracks : {1u, 700u, 5000u}) {
        SCOPED_TRACE(shortTracks);
        const MidiFile file = parsed(Nerova::Test::DegenerateMidi::manyTracks(shortTracks, 300));
        const std::vector<MidiEvent> events = channelEvents(file);
        ASSERT_EQ(events.size(), 600u + shortTracks);
        uint32_t shortSeen = 0;
        // Comparing neighbours is enough: if no adjacent pair is out of order, no pair is.
        for (size_t i = 1; i < events.size(); ++i) {
            const MidiEvent& before = events[i - 1];
            const MidiEvent& event = events[i];
            ASSERT_LE(before.time, event.time) << i;
            if (event.time != before.time) continue;
            // The long track plays on channel 0, the short tracks on channel 1.
            const bool beforeShort = (before.status & 0x0F) == 1, eventShort = (event.status & 0x0F) == 1;
            // Within a run of equal times, a long-track event may not follow a short-track one.
            ASSERT_FALSE(beforeShort && !eventShort) << i;
            if (beforeShort && eventShort) {
                // The two data bytes together number the short track, with data2 counting from 1:
                // data1 5 and data2 3 give 5 + 128 * 2 = 261. Seven bits alone could not tell
                // thousands of tracks apart.
                const uint32_t a = before.data1 + 128u * (before.data2 - 1u);
                const uint32_t b = event.data1 + 128u * (event.data2 - 1u);
                ASSERT_LT(a, b) << i;
            }
        }
        // A separate pass, because the loop above starts at the second event and skips pairs whose
        // times differ.
        for (const MidiEvent& e : events) shortSeen += (e.status & 0x0F) == 1;
        EXPECT_EQ(shortSeen, shortTracks);
        EXPECT_EQ(file.trackCount(), shortTracks + 1);
    }
}

TEST(MidiFile, RunningStatusRepeatsTheLastChannelStatusAcrossMetaAndSysEx)
{
    SmfWriter writer(480, 0);
    writer.track()
        .noteOn(2, 60, 100)
        .at(10)
        .event({62, 101}) // running status
        .at(20)
        .meta(0x01, {'h', 'i'})
        .at(30)
        .event({64, 102}) // still running after a meta event
        .at(40)
        .sysEx(0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .at(50)
        .event({65, 0});
    const std::vector<MidiEvent> events = channelEvents(parsed(writer.bytes()));
    ASSERT_EQ(events.size(), 4u);
    // The last event has velocity 0 and must still read 0x92: the parser keeps the status as it
    // stands and does not turn it into a note-off.
    for (const MidiEvent& e : events) EXPECT_EQ(e.status, 0x92);
    EXPECT_EQ(events[1].data1, 62);
    EXPECT_EQ(events[2].data1, 64);
    EXPECT_EQ(events[3].data1, 65);
}

TEST(MidiFile, SystemExclusiveLengthIsVariableAndEscapesAreSkippedByLength)
{
    // 300 bytes need a two-byte length, 0x82 0x2C (2 * 128 + 44), so reading a single length byte
    // would lose the place in the track.
    std::vector<uint8_t> longMessage(300, 0x11);
    longMessage.back() = 0xF7;
    std::vector<uint8_t> escape(200, 0x90); // bytes that would read as note-ons if not skipped
    SmfWriter writer;
    writer.track()
        .sysEx(0xF0, longMessage)
        .sysEx(0xF7, escape)
        .sysEx(0xF0, {0x43, 0x10}) // divided message: no F7, not sent
        .at(5)
        .noteOn(0, 70, 80);
    const MidiFile file = parsed(writer.bytes());
    // The complete message and the note remain; neither the escape nor the divided message leaves
    // an event.
    ASSERT_EQ(file.events().size(), 2u);
    const MidiEvent& sysex = file.events()[0];
    EXPECT_EQ(sysex.kind, MidiEvent::Kind::SysEx);
    // The stored message includes the leading 0xF0, which the length in the file does not count: 1
    // + 300 bytes. The event's value is its offset in sysExData(), so the closing 0xF7 sits at
    // value + 300.
    ASSERT_EQ(sysex.dataLength, 301u);
    EXPECT_EQ(file.sysExData()[sysex.value], 0xF0);
    EXPECT_EQ(file.sysExData()[sysex.value + 300], 0xF7);
    EXPECT_EQ(file.events()[1].data1, 70);
}

TEST(MidiFile, MetaEventsOfAnyTypeAndLengthAreSkipped)
{
    SmfWriter writer;
    writer.track()
        .meta(0x60, {1, 2, 3, 4, 5}) // unlisted type
        .meta(0x51, {0x07, 0xA1, 0x20, 0x00}) // a tempo with a longer length than usual
        .meta(0x7F, std::vector<uint8_t>(1000, 0x90))
        .meta(0x21, {0})
        .at(480)
        .noteOn(0, 60, 1);
    const MidiFile file = parsed(writer.bytes());
    ASSERT_EQ(file.events().size(), 2u);
    EXPECT_EQ(file.events()[0].kind, MidiEvent::Kind::Tempo);
    // The first three bytes, 0x07A120, are 500000 microseconds a quarter; taking in the fourth as
    // well would give 128000000.
    EXPECT_EQ(file.events()[0].value, 500000u);
    // Tick 480 still maps to 768 after the tempo event, as music time counts quarters and not
    // seconds.
    EXPECT_EQ(file.events()[1].time, 768u);
}

TEST(MidiFile, ATrackEndsAtItsDeclaredLength)
{
    // The first track has no end-of-track event: the second is read all the same.
    SmfWriter writer;
    writer.track().noteOn(0, 60, 100).withoutEndOfTrack();
    // The chunk's contents would read as a note-on, so a parser that ran past the first track's
    // length, or took this chunk for a track, would find a third event.
    writer.foreignChunk("XFIH", {0x90, 0x40, 0x40});
    writer.track().at(480).noteOn(1, 62, 100);
    const std::vector<MidiEvent> events = channelEvents(parsed(writer.bytes()));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].status, 0x91);

    // A declared length beyond the data: the track is read to where the data ends.
    std::vector<uint8_t> cut = writer.bytes();
    cut.resize(cut.size() - 4); // drops the end-of-track of the last track
    const std::vector<MidiEvent> partial = channelEvents(parsed(cut));
    EXPECT_EQ(partial.size(), 2u);
}

// The second track has no notes, yet its end at tick 1440 sets the length, 2304, rather than the
// last note or the end of the first track.
TEST(MidiFile, LengthIsTheEndOfTheLongestTrack)
{
    SmfWriter writer;
    writer.track().at(100).noteOn(0, 60, 100).at(960).endOfTrack();
    writer.track().at(1440).endOfTrack();
    EXPECT_EQ(parsed(writer.bytes()).length(), 1440u * 768 / 480);
}

TEST(MidiFile, DataThatIsNoMidiFileIsRefused)
{
    SmfWriter good;
    good.track().noteOn(0, 60, 100);
    const std::vector<uint8_t> valid = good.bytes();
    // Overwrites bytes in a copy of a file that is otherwise valid, so a refusal comes from the
    // patched field. The patch has to fit inside the file, as the copy does not grow it.
    auto with = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> out = valid;
        std::copy(bytes.begin(), bytes.end(), out.begin() + std::ptrdiff_t(offset));
        return out;
    };
    SmfWriter noStatus;
    noStatus.track().event({0x40, 0x40});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short header", std::vector<uint8_t>(valid.begin(), valid.begin() + 12)},
        {"wrong magic", with(0, {'M', 'T', 'h', 'x'})},
        {"header length 5", with(4, {0, 0, 0, 5})},
        {"header length past the data", with(4, {0x7F, 0, 0, 0})},
        {"division 0", with(12, {0, 0})},
        {"SMPTE rate 23", with(12, {uint8_t(-23), 40})},
        {"SMPTE without ticks", with(12, {uint8_t(-25), 0})},
        {"data byte without status", noStatus.bytes()},
    };
    for (const auto& c : cases) {
        MidiFile file;
        EXPECT_EQ(MidiFile::parse(c.bytes.data(), c.bytes.size(), file), MidiStatus::InvalidFile) << c.what;
        EXPECT_TRUE(file.events().empty()) << c.what;
    }
}

TEST(MidiFile, AFileOfMoreEventsThanAnyPieceIsRefused)
{
    // Two bytes an event cost the loaded file some 36: a few megabytes of
    // them, hundreds of megabytes.
    for (const size_t changes : {MidiFile::MaxEvents - 1, MidiFile::MaxEvents}) {
        const std::vector<uint8_t> bytes = Fixtures::midiOfProgramChanges(changes);
        MidiFile file;
        const MidiResult result = MidiFile::parse(bytes.data(), bytes.size(), file);
        // One event beyond the program changes counts towards the limit but does not show up in
        // events(). So MaxEvents - 1 changes just fit, and MaxEvents changes are one too many.
        if (changes + 1 <= MidiFile::MaxEvents) {
            ASSERT_EQ(result, MidiStatus::Ok);
            EXPECT_EQ(file.events().size(), changes);
        } else {
            EXPECT_EQ(result, MidiStatus::InvalidFile);
            EXPECT_TRUE(file.events().empty());
        }
    }
}

} // namespace
} // namespace Nerova::Sys
