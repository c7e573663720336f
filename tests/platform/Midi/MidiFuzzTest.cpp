#include "support/GmPieces.h"
#include "RecordingSink.h"
#include "support/SmfWriter.h"

#include <NerovaSys/Midi/MidiPerformance.h>
#include <NerovaSys/Midi/MidiSegment.h>
#include <NerovaSys/Midi/MidiSequencer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Nerova::Sys {
namespace {

// A file with every kind of event the loader knows, to mutate.
std::vector<uint8_t> richFile()
{
    Test::SmfWriter writer(96);
    writer.track().tempo(400000).meta(0x03, {'T', 'i', 't', 'l', 'e'}).meta(0x58, {4, 2, 24, 8});
    auto& t = writer.track();
    t.sysEx(0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).program(0, 10).control(0, 111, 0);
    for (uint32_t i = 0; i < 24; ++i) {
        // The last bend value is 23 * 5 = 115, still a valid 7-bit data byte.
        t.at(i * 24).note(uint8_t(i % 3), uint8_t(50 + i), 100, 20).event({0xE0, 0x00, uint8_t(i * 5)});
        t.at(i * 24 + 4).event({uint8_t(52 + i), 90}); // running status note-on
    }
    t.sysEx(0xF7, {1, 2, 3}).at(600).tempo(700000);
    std::vector<uint8_t> bytes = writer.bytes();
    const std::vector<uint8_t> piece = Test::moderatelyLoudPiece(1);
    bytes.insert(bytes.end(), piece.begin() + 14, piece.end()); // its tracks as extra chunks
    // The 14 bytes left out above are the piece's own header chunk. Byte 11 here is the low byte
    // of this header's track count, which has to cover the appended tracks too.
    bytes[11] = 4;
    return bytes;
}

// Mutated files load or are refused, and whatever loads plays through to its
// end or keeps looping, in bounded time, with every event inside the piece.
TEST(MidiFuzz, MutatedFilesNeverCrashOrHang)
{
    const std::vector<uint8_t> original = richFile();
    // A fixed seed makes the same mutations in each run, so a failing round can be repeated.
    std::mt19937 random(20261221);
    size_t loaded = 0;
    // Some of them also through the synthesizer, damaged system exclusive
    // messages and all.
    std::unique_ptr<MidiPerformance> performance;
    ASSERT_EQ(MidiPerformance::create(8000, performance), MidiStatus::Ok);
    std::vector<float> out(800 * 2);
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bytes = original;
        const int edits = 1 + int(random() % 8);
        // A cut at position 0 empties the file, and the modulo below would then divide by zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0:
                bytes[at] = uint8_t(random());
                break;
            case 1:
                bytes[at] ^= uint8_t(1u << (random() % 8));
                break;
            case 2:
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(bytes.begin() + std::ptrdiff_t(at), uint8_t(random()));
                break;
            case 4:
                bytes[at] = (random() & 1) ? 0xFF : 0x80;
                break;
            }
        }
        std::unique_ptr<MidiSegment> segment;
        if (audioFailed(MidiSegment::load(bytes.data(), bytes.size(), segment))) continue;
        ++loaded;
        const MidiFile& file = *segment->getFile();
        for (size_t i = 0; i < file.events().size(); ++i) {
            const MidiEvent& event = file.events()[i];
            ASSERT_LE(event.time, file.length());
            if (i > 0) {
                ASSERT_LE(file.events()[i - 1].time, event.time);
            }
            if (event.kind == MidiEvent::Kind::SysEx) {
                // Added in 64 bits, so that a huge offset cannot wrap round and pass.
                ASSERT_LE(uint64_t(event.value) + event.dataLength, file.sysExData().size());
            }
        }
        MidiPlaySettings settings;
        settings.repeats = round % 2 ? MidiPlaySettings::RepeatForever : 1;
        MidiSequencer sequencer(8000);
        Nerova::Test::RecordingSink sink;
        sequencer.start(segment->getFile(), settings, sink);
        // At most 40 * 4096 = 163840 frames, about 20 s at 8000 Hz, which bounds the pieces that
        // loop forever and those with very long gaps.
        for (int block = 0; block < 40 && sequencer.isPlaying(); ++block)
            sequencer.process(4096, sink, [](uint32_t, uint32_t) {});
        ASSERT_LE(sequencer.getPosition(), file.length());
        if (loaded % 20 == 0) {
            performance->play(*segment);
            performance->render(out.data(), 800);
            for (float v : out) ASSERT_TRUE(std::isfinite(v));
        }
    }
    // Guards against an empty success, since a loader that refused everything would reach none of
    // the checks above. More than 100 loaded files also mean at least five turns through the
    // synthesizer.
    EXPECT_GT(loaded, 100u); // most mutations keep a readable file
}

// Files built at the limits the mutations do not reach: up to thousands of
// tracks of a few events or a track of thousands at a few ticks, tempos from
// one microsecond to the longest a file
// can state, divisions of one tick to the largest, and loops of all of it.
// Every one loads, merges in time order and plays in bounded work: the
// messages sent stay in proportion to the events played, however short the
// loop, so no file can make the sequencer spin.
TEST(MidiFuzz, TrackCountsAndTemposAtTheLimitsPlayInBoundedWork)
{
    std::mt19937 random(777);
    const uint32_t tempos[] = {1, 2, 50, 1000, 500000, 0xFFFFFF};
    const uint16_t divisions[] = {1, 3, 96, 480, 0x7FFF};
    for (int round = 0; round < 120; ++round) {
        const uint16_t division = divisions[random() % std::size(divisions)];
        Nerova::Test::SmfWriter writer(division);
        const uint32_t tracks = round % 10 == 0 ? 1000 + random() % 2000 : 1 + random() % 40;
        uint32_t events = 0;
        for (uint32_t t = 0; t < tracks; ++t) {
            auto& track = writer.track();
            // Now and then a first track of thousands of events at a few
            // ticks: bursts no block can carry, loops too full to play.
            const uint32_t count = t == 0 && round % 7 == 3 ? 5000 + random() % 15000 : random() % 6;
            for (uint32_t e = 0; e < count; ++e, ++events) {
                track.at(random() % (1 + random() % 8));
                switch (random() % 4) {
                case 0:
                    track.tempo(tempos[random() % std::size(tempos)]);
                    break;
                case 1:
                    track.control(uint8_t(random() % 16), uint8_t(random() % 120), uint8_t(random() % 128));
                    break;
                default:
                    track.note(uint8_t(random() % 16), uint8_t(random() % 128), uint8_t(1 + random() % 127),
                        random() % 3);
                    break;
                }
            }
        }
        const std::vector<uint8_t> bytes = writer.bytes();
        std::unique_ptr<MidiSegment> segment;
        ASSERT_EQ(MidiSegment::load(bytes.data(), bytes.size(), segment), MidiStatus::Ok) << round;
        const MidiFile& file = *segment->getFile();
        for (size_t i = 1; i < file.events().size(); ++i)
            ASSERT_LE(file.events()[i - 1].time, file.events()[i].time);

        MidiPlaySettings settings;
        settings.repeats = round % 3 ? MidiPlaySettings::RepeatForever : 1 + random() % 1000;
        if (file.length() > 1 && round % 2) {
            settings.loopStart = random() % file.length();
            settings.loopEnd = settings.loopStart + 1 + random() % (file.length() - settings.loopStart);
        }
        MidiSequencer sequencer(8000);
        Nerova::Test::RecordingSink sink;
        sequencer.start(segment->getFile(), settings, sink);
        const uint64_t frames = 8000 * 4;
        for (uint64_t done = 0; done < frames && sequencer.isPlaying(); done += 80)
            sequencer.process(80, sink, [](uint32_t, uint32_t) {});
        ASSERT_LE(sequencer.getPosition(), file.length()) << round;
        // Four seconds: at most a seam every five milliseconds, each playing
        // again at most the events before the loop and the loop's own.
        const uint64_t seams = 4 * 200 + 2;
        ASSERT_LE(sink.only(Nerova::Test::Recorded::ReleaseAndReset).size(), seams) << round;
        ASSERT_LE(sink.log.size(), seams * (2 * uint64_t(events) + 1) + 40) << round;
    }
}

} // namespace
} // namespace Nerova::Sys
