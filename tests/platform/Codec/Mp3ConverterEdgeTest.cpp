// The converter's contract at its edges: refusals, sizes, flags, the byte
// accounting around junk and cut frames, and damaged data.
#include "Mp3TestData.h"

#include <gtest/gtest.h>

#include <random>

namespace Nerova::Sys::Test {
namespace {

// One second of a tone, MPEG-1 128 kbit/s constant, no Info frame: frames of
// 417 or 418 bytes from the first byte on.
const Mp3Data& cbrData()
{
    // Encoded once, on first use, and then shared by the tests. They get it as const, so a test
    // that needs other bytes has to work on a copy.
    static const Mp3Data d = [] {
        Fixtures::Mp3Options o;
        o.infoFrame = false;
        return *describeMp3(Fixtures::makeMp3(Fixtures::sine(1000, 1.0, 44100, 2), o));
    }();
    return d;
}

// The buffer only borrows both sides, so the destination must not be resized or freed before the
// conversion is done. Its full size is offered as room, which lets a test set the room by sizing
// the vector beforehand. Lengths are narrowed to 32 bits.
Mp3Converter::Buffer bufferOf(const uint8_t* source, size_t length, Bytes& destination)
{
    Mp3Converter::Buffer b;
    b.source = source;
    b.sourceLength = static_cast<uint32_t>(length);
    b.destination = destination.data();
    b.destinationLength = static_cast<uint32_t>(destination.size());
    return b;
}

TEST(Mp3Converter, SuggestsSixteenBitPcmOfTheSameShape)
{
    Mp3PcmFormat pcm;
    ASSERT_EQ(Mp3Converter::suggestFormat(cbrData().first.sourceFormat(), pcm), Mp3Converter::Ok);
    EXPECT_EQ(pcm.formatTag, PcmFormatTag);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.samplesPerSec, 44100u);
    // 44100 frames of 4 bytes, two channels of 16 bits each.
    EXPECT_EQ(pcm.avgBytesPerSec, 176400u);
    EXPECT_EQ(pcm.blockAlign, 4);
    EXPECT_EQ(pcm.bitsPerSample, 16);
    EXPECT_EQ(pcm.extraSize, 0);
}

TEST(Mp3Converter, RefusesSourcesAndTargetsItCannotConvert)
{
    const Mp3SourceFormat good = cbrData().first.sourceFormat();
    Mp3PcmFormat goodPcm;
    ASSERT_EQ(Mp3Converter::suggestFormat(good, goodPcm), Mp3Converter::Ok);

    // A null function leaves that side as it was, so each case spoils one record. A source that
    // cannot be read is an InvalidArgument, while a good source with a target it cannot be turned
    // into is NotPossible.
    const struct {
        const char* what;
        void (*changeSource)(Mp3SourceFormat&);
        void (*changeTarget)(Mp3PcmFormat&);
        int expected;
    } cases[] = {
        {"PCM source", [](Mp3SourceFormat& f) { f.formatTag = PcmFormatTag; }, nullptr,
            Mp3Converter::InvalidArgument},
        {"MPEG-2.5 rate", [](Mp3SourceFormat& f) { f.samplesPerSec = 8000; }, nullptr,
            Mp3Converter::InvalidArgument},
        {"no rate", [](Mp3SourceFormat& f) { f.samplesPerSec = 0; }, nullptr, Mp3Converter::InvalidArgument},
        {"three channels", [](Mp3SourceFormat& f) { f.channels = 3; }, nullptr,
            Mp3Converter::InvalidArgument},
        {"no bitrate", [](Mp3SourceFormat& f) { f.avgBytesPerSec = 0; }, nullptr,
            Mp3Converter::InvalidArgument},
        {"8-bit target", nullptr,
            [](Mp3PcmFormat& f) {
                // The block size changes along with the sample size, two channels of one byte, so
                // a mismatch between these fields cannot be what causes the refusal.
                f.bitsPerSample = 8;
                f.blockAlign = 2;
            },
            Mp3Converter::NotPossible},
        {"other rate", nullptr, [](Mp3PcmFormat& f) { f.samplesPerSec = 48000; }, Mp3Converter::NotPossible},
        {"mono target", nullptr,
            [](Mp3PcmFormat& f) {
                f.channels = 1;
                f.blockAlign = 2;
            },
            Mp3Converter::NotPossible},
        {"float target", nullptr, [](Mp3PcmFormat& f) { f.formatTag = 3; }, Mp3Converter::NotPossible},
    };
    for (const auto& c : cases) {
        // Both records are copied afresh, so that a change made for one case does not reach the
        // next.
        Mp3SourceFormat source = good;
        Mp3PcmFormat target = goodPcm;
        if (c.changeSource) {
            c.changeSource(source);
        }
        if (c.changeTarget) {
            c.changeTarget(target);
        }
        // A new converter for each case: isOpen can then be true only if the refused open had left
        // it open.
        Mp3Converter conv;
        EXPECT_EQ(conv.open(source, target), c.expected) << c.what;
        EXPECT_FALSE(conv.isOpen()) << c.what;
    }
}

TEST(Mp3Converter, ClosedConverterReportsNotOpen)
{
    Mp3Converter conv;
    uint32_t size = 0;
    EXPECT_EQ(conv.size(1000, Mp3Converter::SizeOf::DestinationForSource, size), Mp3Converter::NotOpen);
    Bytes out(8192);
    auto b = bufferOf(cbrData().data(), 1000, out);
    // The start flag does not stand in for open, and a refused call reports no source as used.
    EXPECT_EQ(conv.convert(b, Mp3Converter::StartFlag), Mp3Converter::NotOpen);
    EXPECT_EQ(b.sourceUsed, 0u);
    ASSERT_EQ(openFor(conv, cbrData()), Mp3Converter::Ok);
    // Closing must bring back the same refusal as before the first open.
    conv.close();
    EXPECT_EQ(conv.convert(b, 0), Mp3Converter::NotOpen);
}

TEST(Mp3Converter, SizesBoundOneSecondAndAreExactForTheScannedData)
{
    const Mp3Data& d = cbrData();
    Mp3Converter conv;
    const Mp3SourceFormat source = d.first.sourceFormat();
    Mp3PcmFormat pcm;
    ASSERT_EQ(Mp3Converter::suggestFormat(source, pcm), Mp3Converter::Ok);
    ASSERT_EQ(conv.open(source, pcm), Mp3Converter::Ok);

    // Before a scan: frames of the record's length. 16000 bytes hold at most 38
    // frames of 417 bytes, and a stretch may end inside one more.
    uint32_t perSecond = 0;
    // 16000 bytes are one second at 128 kbit/s. A frame of PCM is 1152 samples of 2 channels and 2
    // bytes, 4608 bytes, so the bound is 38 + 1 frames, or 179712 bytes.
    ASSERT_EQ(conv.size(16000, Mp3Converter::SizeOf::DestinationForSource, perSecond), Mp3Converter::Ok);
    EXPECT_EQ(perSecond, 39u * 4608u);

    // From here on size answers from the frame lengths found in the data instead of the format
    // record, which is why the same question gets a smaller answer below.
    ASSERT_EQ(conv.scanSource(d.data(), d.dataSize), Mp3Converter::Ok);
    const uint64_t frames = conv.scannedFrames();
    // 44100 samples with the encoder's delay and padding: 39 to 41 frames.
    EXPECT_GE(frames, 39u);
    EXPECT_LE(frames, 41u);
    uint32_t whole = 0;
    ASSERT_EQ(conv.size(static_cast<uint32_t>(d.dataSize), Mp3Converter::SizeOf::DestinationForSource, whole),
        Mp3Converter::Ok);
    EXPECT_EQ(whole, frames * 4608u);
    // Once scanned, one second is what the frames allow: 38 frames of 417 or
    // 418 bytes fit in 16000 bytes, 39 never do.
    ASSERT_EQ(conv.size(16000, Mp3Converter::SizeOf::DestinationForSource, perSecond), Mp3Converter::Ok);
    EXPECT_EQ(perSecond, 38u * 4608u);

    // This is a limit for the sample rate, not a measurement of the 128 kbit/s data: 144 * 320000
    // / 44100 is 1044 rounded down, plus one byte of padding.
    EXPECT_EQ(conv.longestFrameBytes(), 1045u); // 320 kbit/s at 44.1 kHz, padded

    // The other direction: source bytes for 10 frames of PCM are 10 of the
    // longest frames seen.
    uint32_t source10 = 0;
    ASSERT_EQ(conv.size(10 * 4608, Mp3Converter::SizeOf::SourceForDestination, source10), Mp3Converter::Ok);
    // At 128 kbit/s the same formula gives 417, or 418 with padding. Taking the longer one makes
    // the answer large enough for whichever 10 frames come next.
    EXPECT_EQ(source10, 10u * 418u);
}

// Converting `data` in one call with room for everything.
Mp3Converter::Buffer convertOnce(Mp3Converter& conv, const uint8_t* data, size_t size, Bytes& out,
    unsigned flags = Mp3Converter::StartFlag)
{
    // Room for 64 frames, far more than the 8000 bytes at most that the callers pass can fill: at
    // 417 bytes a frame these are 19.
    out.assign(64 * 4608, 0xAA);
    auto b = bufferOf(data, size, out);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(conv.convert(b, flags), Mp3Converter::Ok);
    // Cuts the vector to what was written, so that callers can compare sizes and contents
    // directly. Shrinking does not move the storage, so the destination pointer in the returned
    // buffer stays good.
    out.resize(b.destinationUsed);
    return b;
}

TEST(Mp3Converter, AccountsForJunkCutFramesAndTails)
{
    const Mp3Data& d = cbrData();
    Mp3FrameHeader f1, f2;
    ASSERT_TRUE(Mp3FrameHeader::parse(d.data(), f1));
    const size_t l1 = f1.frameBytes();
    ASSERT_TRUE(Mp3FrameHeader::parse(d.data() + l1, f2));
    const size_t twoFrames = l1 + f2.frameBytes();
    Mp3FrameHeader f3;
    ASSERT_TRUE(Mp3FrameHeader::parse(d.data() + twoFrames, f3));
    const size_t threeFrames = twoFrames + f3.frameBytes();

    Mp3Converter conv;
    ASSERT_EQ(openFor(conv, d), Mp3Converter::Ok);
    Bytes reference;
    convertOnce(conv, d.data(), twoFrames, reference);
    ASSERT_EQ(reference.size(), 2u * 4608u);

    // Junk that ends with a sync that is no whole header, then the frames.
    const uint8_t junk[] = {0x12, 0xFF, 0x00, 0xFF, 0xFB};
    Bytes junkFirst(sizeof junk + threeFrames);
    std::copy(std::begin(junk), std::end(junk), junkFirst.begin());
    std::copy(d.data(), d.data() + threeFrames, junkFirst.begin() + sizeof junk);
    const Bytes frame1(d.data(), d.data() + l1);
    // A header of this very stream, whose frame would run into the real ones.
    const Bytes strayFirst =
        Fixtures::joined({{0xFF, 0xFB, 0x90, 0x44}, Bytes(d.data(), d.data() + threeFrames)});
    const struct {
        const char* what;
        Bytes source;
        unsigned flags;
        size_t used;
        size_t frames;
    } cases[] = {
        {"two whole frames", Bytes(d.data(), d.data() + twoFrames), Mp3Converter::StartFlag, twoFrames, 2},
        {"junk before the frames is used", junkFirst, Mp3Converter::StartFlag, junkFirst.size(), 3},
        {"a stray header of the stream is junk", strayFirst, Mp3Converter::StartFlag, strayFirst.size(), 3},
        {"junk before frames that are not confirmed yet is used",
            Bytes(junkFirst.begin(),
                junkFirst.begin() + static_cast<std::ptrdiff_t>(sizeof junk + twoFrames + 3)),
            Mp3Converter::StartFlag, sizeof junk, 0},
        {"a trailer confirms a frame", Fixtures::joined({frame1, Fixtures::id3v1Tag("end")}),
            Mp3Converter::StartFlag, l1 + 125, 1},
        {"a frame not confirmed yet waits", Fixtures::joined({{0, 0}, frame1, {0xFF}}),
            Mp3Converter::StartFlag, 2, 0},
        {"the end confirms the last frame", Fixtures::joined({{0, 0}, frame1, {0xFF}}),
            Mp3Converter::StartFlag | Mp3Converter::EndFlag, l1 + 3, 1},
        {"a header followed by junk is junk", Fixtures::joined({frame1, Bytes(600, 0)}),
            Mp3Converter::StartFlag | Mp3Converter::EndFlag, l1 + 600, 0},
        {"a cut second frame waits", Bytes(d.data(), d.data() + twoFrames - 1), Mp3Converter::StartFlag, l1,
            1},
        {"the end flag takes the cut frame as a tail", Bytes(d.data(), d.data() + twoFrames - 1),
            Mp3Converter::StartFlag | Mp3Converter::EndFlag, twoFrames - 1, 1},
        {"a cut frame alone is the tail", Bytes(d.data(), d.data() + l1 - 1), Mp3Converter::BlockAlignFlag,
            l1 - 1, 0},
        {"three bytes alone", Bytes(d.data(), d.data() + 3), Mp3Converter::BlockAlignFlag, 3, 0},
        {"a trailer alone", Fixtures::id3v1Tag("end"), Mp3Converter::BlockAlignFlag, 125, 0},
        {"three bytes of a trailer", Bytes(3, 0xFF), Mp3Converter::BlockAlignFlag, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        const auto b = convertOnce(conv, c.source.data(), c.source.size(), out, c.flags);
        EXPECT_EQ(b.sourceUsed, c.used);
        EXPECT_EQ(out.size(), c.frames * 4608u);
        if (c.frames >= 2) {
            EXPECT_TRUE(std::equal(reference.begin(), reference.end(), out.begin()));
        }
        if (c.frames == 1 && (c.flags & Mp3Converter::StartFlag) != 0) {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), reference.begin()));
        }
    }
}

TEST(Mp3Converter, NeverUsesMoreRoomThanGivenAndSaysWhenOneFrameDoesNotFit)
{
    const Mp3Data& d = cbrData();
    Mp3Converter conv;
    ASSERT_EQ(openFor(conv, d), Mp3Converter::Ok);
    // One byte short of two frames. The source holds at least nine, so the room is what ends the
    // call: one whole frame is written and no part of a second.
    Bytes out(4608 + 4607, 0xAA);
    auto b = bufferOf(d.data(), 4000, out);
    ASSERT_EQ(conv.convert(b, Mp3Converter::StartFlag), Mp3Converter::Ok);
    EXPECT_EQ(b.destinationUsed, 4608u);
    Mp3FrameHeader first;
    ASSERT_TRUE(Mp3FrameHeader::parse(d.data(), first));
    // Source is counted only for the frame that was delivered, so the caller can go on at the next
    // one without losing any.
    EXPECT_EQ(b.sourceUsed, first.frameBytes());

    Bytes small(4607);
    // One byte short of a single frame. This is an error and not an empty success, which would
    // leave a looping caller with no progress; both counts stay 0, so the same source can be
    // offered again with more room.
    auto tooSmall = bufferOf(d.data(), 4000, small);
    EXPECT_EQ(conv.convert(tooSmall, Mp3Converter::StartFlag), Mp3Converter::DestinationTooSmall);
    EXPECT_EQ(tooSmall.sourceUsed, 0u);
    EXPECT_EQ(tooSmall.destinationUsed, 0u);

    Mp3Converter::Buffer nullSource;
    nullSource.sourceLength = 10;
    EXPECT_EQ(conv.convert(nullSource, 0), Mp3Converter::InvalidArgument);
}

TEST(Mp3Converter, StartFlagForgetsEarlierState)
{
    const Mp3Data& d = cbrData();
    // One converter gives the expected PCM, one is restarted after other data, and one goes on
    // without a restart.
    Mp3Converter fresh, used, carried;
    ASSERT_EQ(openFor(fresh, d), Mp3Converter::Ok);
    ASSERT_EQ(openFor(used, d), Mp3Converter::Ok);
    ASSERT_EQ(openFor(carried, d), Mp3Converter::Ok);
    Bytes expected, middle, again, continued;
    convertOnce(fresh, d.data(), 8000, expected);
    // Convert from the middle, then start again at the beginning: the same PCM
    // as a fresh converter, bit reservoir and filter history forgotten.
    convertOnce(used, d.data() + d.dataSize / 2, 8000, middle);
    convertOnce(used, d.data(), 8000, again, Mp3Converter::StartFlag);
    EXPECT_TRUE(again == expected);
    // Without the flag the history carries over into the first samples.
    convertOnce(carried, d.data() + d.dataSize / 2, 8000, middle);
    // Passing this flag replaces the default start flag, which is what keeps the history.
    convertOnce(carried, d.data(), 8000, continued, Mp3Converter::BlockAlignFlag);
    // The history changes the values of the samples but not the number of frames, so the sizes
    // still agree.
    EXPECT_EQ(continued.size(), expected.size());
    EXPECT_FALSE(continued == expected);
}

// Damaged files of every kind (flipped bits, overwritten bytes, false syncs,
// inserted and removed stretches, truncation): nothing crashes or hangs, no
// call writes past its buffers, a whole conversion yields exactly the size
// promised, and a streaming pass reaches the end of the data.
TEST(Mp3Converter, SurvivesDamagedData)
{
    std::vector<Mp3Data> bases;
    // MPEG-1 stereo at constant bitrate, MPEG-2 mono at variable bitrate and MPEG-1 stereo at
    // variable bitrate. The rate also serves as the seed of the noise.
    for (const auto& [rate, channels, vbr] : {std::tuple{44100u, uint16_t{2}, -1},
             std::tuple{22050u, uint16_t{1}, 4}, std::tuple{48000u, uint16_t{2}, 2}}) {
        Fixtures::Mp3Options o;
        o.vbrQuality = vbr;
        o.id3v1 = true;
        bases.push_back(*describeMp3(Fixtures::makeMp3(Fixtures::noise(0.4, rate, channels, rate), o)));
    }
    // The seed is fixed and the standard defines the output of mt19937, so a round number from a
    // failure message leads to the same damage on the next run.
    std::mt19937 gen(20261221);
    for (int round = 0; round < 150; ++round) {
        const Mp3Data& base = bases[static_cast<size_t>(round) % bases.size()];
        // Copies from the first frame to the end of the file, trailer included, so the trailer can
        // be damaged too.
        Bytes data(base.data(), base.data() + base.file.size() - base.dataOffset);
        const int kind = static_cast<int>(gen() % 6);
        const int count = 1 + static_cast<int>(gen() % 40);
        // Erasing and truncating can leave nothing, and the remainder by a size of 0 in the next
        // line would be undefined.
        for (int i = 0; i < count && !data.empty(); ++i) {
            const size_t at = gen() % data.size();
            switch (kind) {
            case 0:
                data[at] ^= static_cast<uint8_t>(1u << (gen() % 8));
                break;
            case 1:
                data[at] = static_cast<uint8_t>(gen());
                break;
            case 2:
                data[at] = 0xFF;
                break; // false syncs
            case 3:
                // Inserts 0 to 63 bytes of 0xFF, which shifts all that follows and offers many
                // false syncs in a row.
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), gen() % 64, 0xFF);
                break;
            case 4:
                // Removes up to 499 bytes. The end is held at the end of the data, as erase may
                // not go past it.
                data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + gen() % 500)));
                break;
            case 5:
                // The new size is below the old one, so repeated rounds of this kind soon leave
                // only a few bytes or none.
                data.resize(at);
                break; // truncated
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
        // The copy keeps the first header of the undamaged file, so the format still describes the
        // original stream even if its first bytes are now broken.
        Mp3Data damaged = base;
        damaged.file = data;
        // The copied bytes already begin at the first frame, so the old offset would skip data.
        damaged.dataOffset = 0;
        // Leaves out the last 128 bytes as the trailer, although after damage they may be
        // something else. Shorter data is taken whole, since the subtraction would wrap around.
        damaged.dataSize = data.size() >= 128 ? data.size() - 128 : data.size();

        Mp3Converter conv;
        ASSERT_EQ(openFor(conv, damaged), Mp3Converter::Ok);
        // The same converter does the whole conversion and then the streaming pass, without being
        // opened again in between.
        convertWhole(conv, damaged);
        const size_t second = damaged.first.sourceFormat().avgBytesPerSec;
        // The function ignores its argument and answers with one second of source at the bitrate
        // of the first header, for example 16000 bytes at 128 kbit/s.
        convertStreaming(conv, damaged, {[second](size_t) { return second; }});
    }
}

} // namespace
} // namespace Nerova::Sys::Test
