// The track walker on raw track bytes: what each rule set reads from the
// same bytes, and how far it got when a track is cut short.
#include <NerovaSys/Midi/MidiTrackWalker.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Nerova::Sys {
namespace {

using Step = MidiTrackWalker::Step;
using Rules = MidiTrackWalker::Rules;

constexpr Rules Lenient{MidiTrackWalker::LongNumber::Refused};
constexpr Rules Repeating{MidiTrackWalker::LongNumber::EndsAtFourthByte};

// One walk written as text: per step the tick, the status (00 before one is
// read), the meta type and length once read and the first data byte where
// there is one; then how the walk ended.
std::string walk(const std::vector<uint8_t>& bytes, Rules rules)
{
    MidiTrackWalker walker(bytes.data(), bytes.size(), rules);
    std::string out;
    for (;;) {
        MidiTrackEvent event;
        const Step step = walker.next(event);
        if (step == Step::End) return out + "end";
        if (step == Step::NoStatus) return out + "no status";
        char text[80];
        std::snprintf(
            text, sizeof text, "%llu:%02X", static_cast<unsigned long long>(walker.tick()), event.status);
        out += text;
        if (event.hasMetaType) out += "/" + std::to_string(event.metaType);
        if (event.hasLength) out += "#" + std::to_string(event.length);
        if (step == Step::CutShort) return out + " cut";
        if (event.data != nullptr && (event.status < 0xF0 || event.length > 0)) {
            out += "=" + std::to_string(event.data[0]);
        }
        out += " ";
    }
}

struct WalkCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* lenient; // what the Lenient rules read
    const char* repeating; // what the Repeating rules (a fourth byte ends a number) read
};

const WalkCase WalkCases[] = {
    {"Empty", {}, "end", "end"},
    {"ChannelMessagesAndRunningStatus", {0, 0x90, 60, 100, 10, 64, 100, 0, 0xC1, 5, 0x81, 0x00, 6},
        "0:90=60 10:90=64 10:C1=5 138:C1=6 end", "0:90=60 10:90=64 10:C1=5 138:C1=6 end"},
    // After a meta or system exclusive event a data byte repeats the last
    // channel message.
    {"DataByteAfterMeta", {0, 0x90, 60, 100, 0, 0xFF, 0x01, 1, 'a', 0, 64, 1, 'b'},
        "0:90=60 0:FF/1#1=97 0:90=64 98:00 cut", "0:90=60 0:FF/1#1=97 0:90=64 98:00 cut"},
    {"DataByteAfterSystemExclusive", {0, 0xB2, 7, 100, 0, 0xF0, 1, 0xF7, 0, 7, 90},
        "0:B2=7 0:F0#1=247 0:B2=7 end", "0:B2=7 0:F0#1=247 0:B2=7 end"},
    // Long system-exclusive messages and F7 packets carry their length.
    {"SystemExclusiveLengths",
        [] {
            std::vector<uint8_t> b{0, 0xF0, 0x82, 0x00};
            b.insert(b.end(), 256, 0x11);
            b.insert(b.end(), {0, 0xF7, 2, 0x22, 0xF7, 0, 0xF8});
            return b;
        }(),
        "0:F0#256=17 0:F7#2=34 0:F8 end", "0:F0#256=17 0:F7#2=34 0:F8 end"},
    {"EndOfTrackStopsBeforeTheTracksEnd", {0, 0xFF, 0x2F, 0, 0, 0x90, 60, 100}, "0:FF/47#0 end",
        "0:FF/47#0 end"},
    {"UnlistedMetaSkippedByItsLength", {5, 0xFF, 0x7F, 3, 1, 2, 3, 0, 0xFF, 0x60, 0},
        "5:FF/127#3=1 5:FF/96#0 end", "5:FF/127#3=1 5:FF/96#0 end"},
    // A fourth byte that still announces more.
    {"DeltaOfFourBytesWithTheTopBitSet", {0x81, 0x80, 0x80, 0x80, 0x90, 60, 100}, "0:00 cut",
        "2097152:90=60 end"},
    {"DataBeforeAnyStatus", {0, 0x40, 0x40}, "no status", "no status"},
    {"DeltaCutShort", {0, 0x90, 60, 100, 0x81}, "0:90=60 0:00 cut", "0:90=60 0:00 cut"},
    {"StatusMissing", {7}, "7:00 cut", "7:00 cut"},
    {"DataCutShort", {0, 0xB0, 7}, "0:B0 cut", "0:B0 cut"},
    {"MetaTypeMissing", {0, 0xFF}, "0:FF cut", "0:FF cut"},
    {"MetaLengthMissing", {0, 0xFF, 0x51}, "0:FF/81 cut", "0:FF/81 cut"},
    {"MetaDataBeyondTheTrack", {0, 0xFF, 0x51, 3, 7}, "0:FF/81#3 cut", "0:FF/81#3 cut"},
    {"SystemExclusiveBeyondTheTrack", {0, 0xF0, 0x20, 1}, "0:F0#32 cut", "0:F0#32 cut"},
};

class MidiTrackWalk : public ::testing::TestWithParam<WalkCase> { };

TEST_P(MidiTrackWalk, ReadsTheEventsEachRuleSetSees)
{
    const WalkCase& c = GetParam();
    EXPECT_EQ(walk(c.bytes, Lenient), c.lenient);
    EXPECT_EQ(walk(c.bytes, Repeating), c.repeating);
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiTrackWalk, ::testing::ValuesIn(WalkCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiTrackWalker, StaysEndedAfterTheWalkIsOver)
{
    for (const std::vector<uint8_t>& bytes :
        {std::vector<uint8_t>{0, 0xFF, 0x2F, 0, 0, 0x90, 60, 100}, std::vector<uint8_t>{0, 0x90, 60}}) {
        MidiTrackWalker walker(bytes.data(), bytes.size(), Lenient);
        MidiTrackEvent event;
        Step step = Step::Event;
        while (step == Step::Event) step = walker.next(event);
        EXPECT_EQ(walker.next(event), Step::End);
        EXPECT_EQ(event.status, 0);
    }
}

} // namespace
} // namespace Nerova::Sys
