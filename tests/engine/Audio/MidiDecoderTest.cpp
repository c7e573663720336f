// The MIDI decoder on files made by the fixture writer: the loop point, the
// volume normalisation, the events a valid file may hold, every error and a
// walk over damaged files.
#include "MidiMutations.h"
#include "support/DecoderTestSupport.h"
#include "support/SmfWriter.h"

#include <Nerova/Audio/MidiDecoder.h>

#include <NerovaSys/Midi/MidiFile.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace Nerova::Test {
namespace {

using namespace Fixtures;

// Attaches a decoder to the bytes and returns the tick that getLoopRange reports. The division it
// reports with the tick must equal the decoder's own, so each caller checks that agreement too. A
// tick of 0 stands for no loop point.
uint32_t loopTickOf(const Bytes& file)
{
    auto decoder = attached<MidiDecoder>(file);
    uint32_t tick = 0;
    uint32_t division = 0;
    decoder->getLoopRange(&tick, &division);
    EXPECT_EQ(division, decoder->getTimeDivision());
    return tick;
}

// One file described by its loop points: one inner list per track, in track order. Ticks in a list
// must ascend and stay at or below 3840, because the test subtracts them as unsigned numbers.
struct LoopCase {
    const char* name;
    // Control changes 111 per track, as absolute ticks; an empty track
    // has only a note.
    std::vector<std::vector<uint32_t>> loopPoints;
    uint32_t expected;
};

// The cases fix the order of choice: the last control change 111 within a track counts, then the
// first track whose result is not 0. In the last case track one has none, track two gives 960
// rather than 480, and the 1920 of track three is not used.
const LoopCase LoopCases[] = {
    {"None", {{}}, 0},
    {"SecondTrackOnly", {{}, {1920}}, 1920},
    {"LastOfTheTrack", {{480, 960}}, 960},
    {"AtTickZeroIsNone", {{0}}, 0},
    {"FirstTrackWins", {{480}, {1920}}, 480},
    {"TickZeroLetsALaterTrackDecide", {{0}, {1920}}, 1920},
    {"LastOfTheFirstTrackWithOne", {{}, {480, 960}, {1920}}, 960},
};

class MidiLoopPoint : public ::testing::TestWithParam<LoopCase> { };

TEST_P(MidiLoopPoint, IsTheLastControlChange111OfTheFirstTrackHavingOne)
{
    const LoopCase& c = GetParam();
    MidiFileWriter midi(480);
    for (const auto& ticks : c.loopPoints) {
        const size_t t = midi.addTrack();
        uint32_t at = 0;
        // The writer takes delta times, so each absolute tick is written as its distance from the
        // one before. Ticks 480 and 960 become deltas 480 and 480.
        for (uint32_t tick : ticks) {
            midi.loopPoint(t, tick - at, 1);
            at = tick;
        }
        // The note begins at tick 3840 in each track, whatever came before: after a loop point at
        // 960 its delta is 2880. A track with an empty list thus still holds valid events.
        midi.noteOn(t, 3840 - at, 0, 64, 90).noteOff(t, 10, 0, 64);
    }
    EXPECT_EQ(loopTickOf(midi.bytes()), c.expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Cases, MidiLoopPoint, ::testing::ValuesIn(LoopCases),
    [](const auto& info) { return std::string(info.param.name); });

// Valid layouts that a reader must follow: a longer header, chunks of other
// types among the tracks, running status resumed after a meta or system
// exclusive event. The decoder finds in each the loop point and channel
// volumes that the MIDI file reader the player uses finds.
struct LayoutCase {
    const char* name;
    Bytes file;
    uint32_t loopTick;
    // Values of controller 7 in the order they stand in the file, not in order of time.
    std::vector<int> volumes;
};

std::vector<LayoutCase> layoutCases()
{
    // Content shared by several layouts: volumes 100 and 90 in two tracks and one loop point at
    // 960. Since only the chunks around it differ, each of those cases expects the same result.
    auto twoTracks = [](SmfWriter& writer) {
        writer.track().control(0, 7, 100).at(960).control(0, 111, 0).at(1920).noteOn(0, 60, 90);
        writer.track().control(1, 7, 90).noteOn(1, 64, 90);
    };
    SmfWriter plain;
    twoTracks(plain);
    Bytes longHeader = plain.bytes();
    // Byte 7 is the low byte of the big-endian header length, and offset 14 is where the usual 8 +
    // 6 header bytes end. The new length of 10 and the four inserted bytes must agree, or the
    // first track would be looked for at the wrong place.
    longHeader[7] = 10; // four more header bytes, which no reader need know
    longHeader.insert(longHeader.begin() + 14, {0x12, 0x34, 0x56, 0x78});

    SmfWriter between;
    between.track().control(0, 7, 100).at(960).control(0, 111, 0).at(1920).noteOn(0, 60, 90);
    between.foreignChunk("XFIH", {1, 2, 3, 4, 5});
    between.foreignChunk("MTrx", {}); // near the name, still another type
    between.track().control(1, 7, 90).noteOn(1, 64, 90);
    SmfWriter first;
    first.foreignChunk("JUNK", std::vector<uint8_t>(300, 0xFF));
    twoTracks(first);

    // Control changes written with running status right after a meta event
    // and a system exclusive message.
    SmfWriter afterMeta;
    // The events given as two bare data bytes depend on the 0xB0 status of the first control
    // change being kept. If a meta or system exclusive event cleared it, the pairs 7 80, 111 0 and
    // 7 64 would have no status to belong to.
    afterMeta.track()
        .control(0, 7, 100)
        .meta(0x01, {'x'})
        .event({7, 80})
        .at(960)
        .sysEx(0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .event({111, 0})
        .at(1000)
        .meta(0x51, {7, 0xA1, 0x20})
        .event({7, 64});
    return {
        {"HeaderOfTenBytes", longHeader, 960, {100, 90}},
        {"ChunksOfOtherTypesBetweenTracks", between.bytes(), 960, {100, 90}},
        {"ChunkOfAnotherTypeBeforeTheFirstTrack", first.bytes(), 960, {100, 90}},
        {"RunningStatusAfterMetaAndSystemExclusive", afterMeta.bytes(), 960, {100, 80, 64}},
    };
}

// Checks each layout twice: against the expected values, then against Sys::MidiFile reading the
// same bytes. The second comparison keeps the decoder's loop point and volumes in step with that
// reader.
TEST(MidiDecoder, ValidLayoutsAreReadAsTheMidiFileReaderReadsThem)
{
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        RefPtr<MidiDecoder> decoder;
        // The pointer is declared before the macro because the assignment happens inside the
        // macro's own block, and the decoder is needed after it.
        ASSERT_NO_THROW(decoder = attached<MidiDecoder>(c.file));
        EXPECT_EQ(decoder->getLoopTick(), c.loopTick);
        std::vector<int> volumes;
        for (const MidiVolumeEvent& e : decoder->getVolumeEvents()) {
            // An event's offset counts from the start of the whole file, not of its track, so it
            // can index the bytes directly. The value must be the byte found there.
            EXPECT_EQ(c.file.at(static_cast<size_t>(e.offset)), e.value);
            volumes.push_back(e.value);
        }
        EXPECT_EQ(volumes, c.volumes);

        Sys::MidiFile file;
        ASSERT_EQ(Sys::MidiFile::parse(c.file.data(), c.file.size(), file), Sys::MidiStatus::Ok);
        std::vector<int> readerVolumes;
        uint64_t readerLoop = 0;
        for (const Sys::MidiEvent& e : file.events()) {
            // Keeps control changes only. The mask drops the channel in the low four bits, so 0xB0
            // and 0xB1 both pass.
            if (e.kind != Sys::MidiEvent::Kind::Channel || (e.status & 0xF0) != 0xB0) {
                continue;
            }
            if (e.data1 == 7) {
                readerVolumes.push_back(e.data2);
            } else if (e.data1 == 111) {
                // Plain assignment is enough, as each layout holds a single control change 111.
                readerLoop = e.time;
            }
        }
        // The order in the file was checked above. The reader may list events of several tracks in
        // another order, so only the sets of values are compared from here on.
        std::sort(volumes.begin(), volumes.end());
        std::sort(readerVolumes.begin(), readerVolumes.end());
        EXPECT_EQ(readerVolumes, volumes);
        // The reader's time runs at 768 units per quarter note, so ticks are scaled by 768 /
        // division. At a division of 480, tick 960 would be 1536. The multiplication is done in 64
        // bits so that a large tick cannot overflow before the division.
        EXPECT_EQ(readerLoop, uint64_t{decoder->getLoopTick()} * 768 / decoder->getTimeDivision());
    }
}

// The value bytes of the volume events, read from an image.
std::vector<int> volumesAt(const Bytes& image, const MidiDecoder& decoder)
{
    // The image is passed apart from the decoder so that the same offsets can be read in the
    // original file and in the filled image. An offset outside the image throws from at() instead
    // of reading past the end.
    std::vector<int> values;
    for (const MidiVolumeEvent& e : decoder.getVolumeEvents()) {
        values.push_back(image.at(static_cast<size_t>(e.offset)));
    }
    return values;
}

Bytes imageOf(MidiDecoder& decoder)
{
    // Each call fills again before copying, which the test of a repeated fill relies on. The
    // result is a copy, so a later fill cannot alter it.
    decoder.fillOnMemoryBuffer();
    const ByteBuffer& image = decoder.getFileImage();
    return Bytes(image.getConstData(), image.getConstData() + image.getSize());
}

TEST(MidiDecoder, FillRaisesEveryChannelVolumeSoTheLoudestIs127)
{
    MidiFileWriter midi(480);
    const size_t a = midi.addTrack();
    const size_t b = midi.addTrack();
    // The loudest volume is 100, so every volume is raised by 127 - 100 = 27: 100, 64 and 90
    // become 127, 91 and 117. The distances between channels stay the same, which scaling would
    // not keep. Controller 10 also has the value 100 and must not move.
    midi.controlChange(a, 0, 0, 7, 100).noteOn(a, 0, 0, 60, 100).controlChange(a, 480, 0, 7, 64);
    midi.controlChange(b, 0, 3, 7, 90).noteOn(b, 0, 3, 48, 100).controlChange(b, 0, 3, 10, 100);
    const Bytes file = midi.bytes();

    auto decoder = attached<MidiDecoder>(file);
    // The source size is 0 until the fill has read the file and equals the file's size afterwards.
    EXPECT_EQ(decoder->getSourceDataSize(), 0u);
    ASSERT_EQ(volumesAt(file, *decoder), (std::vector<int>{100, 64, 90}));
    const Bytes image = imageOf(*decoder);
    EXPECT_EQ(decoder->getSourceDataSize(), file.size());
    EXPECT_EQ(volumesAt(image, *decoder), (std::vector<int>{127, 91, 117}));

    // Nothing else changes.
    Bytes restored = image;
    // The events keep the values from before the shift. Writing them back at their offsets must
    // give the file byte for byte, which shows that no other byte was touched.
    for (const MidiVolumeEvent& e : decoder->getVolumeEvents()) {
        restored[static_cast<size_t>(e.offset)] = static_cast<uint8_t>(e.value);
    }
    EXPECT_EQ(restored, file);
}

TEST(MidiDecoder, ImageEqualsTheFileWithoutVolumeEventsOrWhenAlreadyLoudest)
{
    MidiFileWriter quiet(480);
    const size_t t = quiet.addTrack();
    // Two ways to a shift of zero: here only controller 10 is set, so there is no volume to
    // measure. In the other file one channel is already at 127, and the 30 of the second channel
    // must stay 30.
    quiet.noteOn(t, 0, 0, 60, 100).noteOff(t, 480, 0, 60).controlChange(t, 0, 0, 10, 20);
    MidiFileWriter loud(96);
    const size_t u = loud.addTrack();
    loud.controlChange(u, 0, 0, 7, 127).controlChange(u, 0, 1, 7, 30).noteOn(u, 0, 0, 60, 100);
    for (const Bytes& file : {quiet.bytes(), loud.bytes()}) {
        auto decoder = attached<MidiDecoder>(file);
        EXPECT_EQ(imageOf(*decoder), file);
    }
}

TEST(MidiDecoder, DamagedVolumeByteNeitherSetsTheShiftNorChanges)
{
    MidiFileWriter midi(480);
    const size_t t = midi.addTrack();
    // 0xC8 is 200, above the 127 a data byte can hold. The shift comes from the 100 alone, 27
    // again, and the damaged byte is still listed as an event but keeps its value.
    midi.controlChange(t, 0, 0, 7, 100).raw(t, 0, {0xB1, 0x07, 0xC8}).noteOn(t, 0, 0, 60, 100);
    const Bytes file = midi.bytes();
    auto decoder = attached<MidiDecoder>(file);
    const Bytes image = imageOf(*decoder);
    EXPECT_EQ(volumesAt(image, *decoder), (std::vector<int>{127, 0xC8}));
}

TEST(MidiDecoder, FillReadsTheSourceOnceAndThenLetsItGo)
{
    MidiFileWriter midi(480);
    const size_t t = midi.addTrack();
    midi.controlChange(t, 0, 0, 7, 100).noteOn(t, 0, 0, 60, 100);
    const Bytes file = midi.bytes();
    auto decoder = attached<MidiDecoder>(file);
    const Bytes first = imageOf(*decoder);
    // A second fill must not shift the volumes again.
    EXPECT_EQ(imageOf(*decoder), first);
}

TEST(MidiDecoder, RunningStatusRepeatsThePreviousStatus)
{
    MidiFileWriter midi(480);
    const size_t t = midi.addTrack();
    // Two note-ons and then two volume changes, each second one written
    // without its status byte.
    midi.noteOn(t, 0, 0, 60, 100).raw(t, 10, {64, 100});
    midi.controlChange(t, 0, 2, 7, 80).raw(t, 0, {7, 50});
    // A third pair under the same running status: a loop point at tick 10. The next one, 5 ticks
    // later, replaces it, hence the expected 15.
    midi.raw(t, 0, {111, 0});
    // A program change has one data byte. After 0xC2 5 comes the delta 0x10 and then 6 under
    // running status; a reader taking two data bytes here would lose its place in the track.
    midi.loopPoint(t, 5, 2).raw(t, 0, {0xC2, 5, 0x10, 6}); // program changes, running
    const Bytes file = midi.bytes();
    auto decoder = attached<MidiDecoder>(file);
    EXPECT_EQ(volumesAt(file, *decoder), (std::vector<int>{80, 50}));
    EXPECT_EQ(decoder->getLoopTick(), 15u);
}

TEST(MidiDecoder, ValidFilesWithLongSystemExclusiveAndUnlistedMetaEventsParse)
{
    // At 300 bytes the length no longer fits in 7 bits and takes two variable-length bytes. The
    // 200, 140 and 130 byte events below do the same; 200 is written as 0x81 0x48.
    std::vector<uint8_t> dump(300, 0x11);
    dump.back() = 0xF7;
    MidiFileWriter midi(480);
    const size_t t = midi.addTrack();
    midi.sysex(t, 0, dump);
    // A continuation packet: F7 with its own variable-length length.
    Bytes escape{0xF7};
    MidiFileWriter::appendVariableLength(escape, 200);
    escape.insert(escape.end(), 200, 0x22);
    midi.raw(t, 0, escape);
    midi.meta(t, 0, 0x03, {'T', 'u', 'n', 'e'});
    midi.meta(t, 0, 0x08, {'P', 'i', 'a', 'n', 'o'}); // program name
    midi.meta(t, 0, 0x09, {'G', 'M'}); // device name
    midi.meta(t, 0, 0x0C, std::vector<uint8_t>(140, 'x'));
    midi.meta(t, 0, 0x4B, {1, 2, 3});
    midi.meta(t, 0, 0x7F, std::vector<uint8_t>(130, 0x7E));
    midi.meta(t, 0, 0x21, {0}).meta(t, 0, 0x58, {4, 2, 24, 8}).meta(t, 0, 0x59, {0, 0});
    midi.tempo(t, 0, 500000).meta(t, 0, 0x54, {0, 0, 0, 0, 0}).meta(t, 0, 0x00, {0, 1}).meta(t, 0, 0x20, {0});
    // The volume and loop point come after all the long events, so they are found at the right
    // tick only if each length before them was skipped exactly.
    midi.controlChange(t, 0, 0, 7, 90).loopPoint(t, 960).noteOn(t, 0, 0, 60, 100);
    auto decoder = attached<MidiDecoder>(midi.bytes());
    EXPECT_EQ(decoder->getLoopTick(), 960u);
    EXPECT_EQ(decoder->getVolumeEvents().getCount(), 1);
}

TEST(MidiDecoder, TrackEndsAtItsDeclaredLength)
{
    // The first track has no end-of-track event: the walk must stop at its
    // declared end and go on with the second.
    MidiFileWriter midi(480);
    // This also turns off the ending of the second track, so that one gets an explicit
    // end-of-track event.
    midi.setEndOfTrack(false);
    const size_t a = midi.addTrack();
    const size_t b = midi.addTrack();
    midi.noteOn(a, 0, 0, 60, 100).noteOff(a, 480, 0, 60);
    midi.loopPoint(b, 1920).endOfTrack(b, 0);
    EXPECT_EQ(loopTickOf(midi.bytes()), 1920u);

    // An end-of-track event before the declared end: the bytes after it
    // belong to the track and are not read as the next chunk.
    MidiFileWriter early(480);
    const size_t c = early.addTrack();
    const size_t d = early.addTrack();
    // If the walk took the event as the end of the chunk, it would read 00 90 3C 64 as the next
    // chunk's type and lose the second track with its loop point.
    early.endOfTrack(c, 0).raw(c, 0, {0x90, 60, 100});
    early.loopPoint(d, 480);
    EXPECT_EQ(loopTickOf(early.bytes()), 480u);
}

TEST(MidiDecoder, OtherSlotsAnswerAsForDataWithoutPcm)
{
    MidiFileWriter midi(480);
    midi.noteOn(midi.addTrack(), 0, 0, 60, 100);
    auto decoder = attached<MidiDecoder>(midi.bytes());
    EXPECT_EQ(decoder->getFormatKind(), AudioFormatKind::Midi);
    EXPECT_EQ(decoder->getWaveFormat(), nullptr);
    EXPECT_EQ(decoder->getOnMemoryPcmBuffer(), nullptr);
    EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), 0u);
    EXPECT_EQ(decoder->getBytesPerSecond(), 0u);

    ::testing::internal::CaptureStdout();
    // Two calls, because the text must be printed on each call and not just on the first. It has
    // no line break, so the two copies stand directly together.
    EXPECT_EQ(decoder->getTotalUnits(), 0u);
    EXPECT_EQ(decoder->getTotalUnits(), 0u);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "Midi::getTotalUnits() Undefined.Midi::getTotalUnits() Undefined.");

    uint32_t used = 0;
    uint32_t written = 0;
    uint8_t buffer[16];
    // There is no PCM to read or rewind, so both calls throw rather than report zero bytes.
    EXPECT_THROW(decoder->readPcm(0, buffer, sizeof buffer, &used, &written), InvalidOperationException);
    EXPECT_THROW(decoder->resetDecoder(), InvalidOperationException);
}

// A file of one track holding these bytes after an event at delta 0 (the
// writer adds no end of track), optionally with other header fields.
Bytes oneTrack(const std::vector<uint8_t>& events, uint32_t headerLength = 6)
{
    MidiFileWriter midi(480);
    // With no event added after them, the given bytes are the last of the track, and a cut-off
    // event meets the track's declared end.
    midi.setEndOfTrack(false);
    midi.setHeaderLength(headerLength);
    midi.raw(midi.addTrack(), 0, events);
    return midi.bytes();
}

Bytes withDivision(uint16_t division)
{
    MidiFileWriter midi(division);
    // The track itself is valid, so an error can only come from the division.
    midi.noteOn(midi.addTrack(), 0, 0, 60, 100);
    return midi.bytes();
}

struct ErrorCase {
    const char* name;
    Bytes file;
    const char* message; // the specific text, or null for the default message only
};

std::vector<ErrorCase> errorCases()
{
    MidiFileWriter noTracks(480);
    Bytes missingTrack = noTracks.bytes();
    // Byte 11 is the low byte of the track count in the header.
    missingTrack[11] = 1; // declares one track, holds none
    // Another chunk type where the track should be: skipped, and then the
    // declared track is missing.
    Bytes wrongMagic = oneTrack({0x90, 60, 100});
    // The first track's type stands at bytes 14 to 17, so this changes its last letter.
    wrongMagic[17] = 'X';
    Bytes headerPastTheData = oneTrack({0x90, 60, 100});
    // The header now claims 240 bytes, more than the whole file holds.
    headerPastTheData[7] = 0xF0;
    // In the SMPTE form the high byte of the division is a negative frame rate and the low byte
    // the ticks per frame: 0xE928 is -23 and 40, 0xE700 is -25 and 0. Most of the event cases stop
    // one byte short; SystemExclusiveBeyondTrack instead declares 32 bytes and has one left.
    return {
        {"TrackMagicMissing", missingTrack, nullptr},
        {"TrackMagicWrong", wrongMagic, nullptr},
        {"HeaderShorterThanSix", oneTrack({0x90, 60, 100}, 4), nullptr},
        {"HeaderLongerThanTheFile", headerPastTheData, nullptr},
        {"DivisionZero", withDivision(0), "invalid time division."},
        {"SmpteRateNoPlayerCounts", withDivision(0xE928), "invalid time division."}, // -23 frames
        {"SmpteWithoutTicksPerFrame", withDivision(0xE700), "invalid time division."},
        {"NoStatusByte", oneTrack({}), nullptr},
        {"ControllerMissing", oneTrack({0xB0}), nullptr},
        {"ControllerValueMissing", oneTrack({0xB0, 0x07}), nullptr},
        {"SystemExclusiveLengthMissing", oneTrack({0xF0}), nullptr},
        {"SystemExclusiveBeyondTrack", oneTrack({0xF0, 0x20, 0x01}), nullptr},
        {"MetaTypeMissing", oneTrack({0xFF}), nullptr},
        {"DeltaTimeCutShort", oneTrack({0x90, 60, 100, 0x81}), nullptr},
        {"MetaTypeOutsideTheTable", oneTrack({0xFF, 0x80, 0x00}), "invalid meta event."},
        {"TempoOfFourBytes", oneTrack({0xFF, 0x51, 0x04, 7, 0xA1, 0x20, 0}),
            "invalid meta event data lendth."},
        {"EndOfTrackWithData", oneTrack({0xFF, 0x2F, 0x01, 0}), "invalid meta event data lendth."},
        {"DataBeforeAnyStatus", oneTrack({0x40, 0x40}), "invalid status byte."},
        {"MoreEventsThanAnyPiece", midiOfProgramChanges(Sys::MidiFile::MaxEvents),
            "the file holds more than 1048576 events."},
    };
}

TEST(MidiDecoder, EachErrorRaisesInvalidFormatWithItsMessage)
{
    for (const ErrorCase& c : errorCases()) {
        SCOPED_TRACE(c.name);
        try {
            attached<MidiDecoder>(c.file);
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const InvalidFormatException& e) {
            const std::string message = messageOf(e);
            // rfind from position 0 matches only at the start: the message must begin with the
            // exception's default text, and the specific text may follow it.
            EXPECT_EQ(message.rfind(messageOf(InvalidFormatException()), 0), 0u) << message;
            if (c.message) {
                EXPECT_NE(message.find(c.message), std::string::npos) << message;
            }
            // The error must be raised by the decoder itself, not passed up from code it calls.
            EXPECT_EQ(sourceOf(e), "src/Audio/MidiDecoder.cpp");
        }
    }
}

TEST(MidiDecoder, HeaderCutShortRaisesEndOfStream)
{
    MidiFileWriter midi(480);
    midi.noteOn(midi.addTrack(), 0, 0, 60, 100);
    const Bytes file = midi.bytes();
    // The header chunk is 14 bytes long, and each of these lengths ends inside it, the last by a
    // single byte. Such a file ends the stream, while a complete header with a wrong length is an
    // invalid format.
    for (size_t keep : {0, 3, 4, 9, 13}) {
        SCOPED_TRACE(keep);
        EXPECT_THROW(attached<MidiDecoder>(truncated(file, keep)), EndOfStreamException);
    }
}

TEST(MidiDecoder, DamagedFilesRaiseEngineErrorsOnly)
{
    MidiFileWriter midi(96);
    const size_t a = midi.addTrack();
    const size_t b = midi.addTrack();
    midi.tempo(a, 0, 400000).meta(a, 0, 0x03, {'A'}).sysex(a, 0, std::vector<uint8_t>(150, 0x10));
    // Twelve channels with volumes 90 to 101, so the damage can hit many volume events and the
    // shift computed from them.
    for (uint8_t k = 0; k < 12; ++k) {
        midi.controlChange(b, 0, k, 7, 90 + k).noteOn(b, 10, k, 60 + k, 100).noteOff(b, 20, k, 60 + k);
    }
    midi.loopPoint(b, 30).pitchBend(b, 5, 1, 0x2000).programChange(b, 0, 1, 10);
    const Bytes original = midi.bytes();

    for (const Bytes& file : mutatedMidiFiles(original, 4000, 12345)) {
        // A damaged file may still decode or may raise an engine exception; both pass. An
        // exception of another type is not caught here and fails the test. The fill is included
        // because it writes at the offsets found while parsing.
        try {
            auto decoder = attached<MidiDecoder>(file);
            decoder->fillOnMemoryBuffer();
            EXPECT_LE(decoder->getSourceDataSize(), file.size());
        } catch (const Exception&) { }
    }
}

} // namespace
} // namespace Nerova::Test
