// Frame headers: the fields the converter relies on and the format record made
// from them.
#include <NerovaSys/Codec/Mp3FrameHeader.h>
#include <NerovaSys/Codec/Mp3FrameScanner.h>

#include "Mp3TestData.h"

#include <gtest/gtest.h>

namespace Nerova::Sys::Test {
namespace {

// frameBytes is the length of this very frame, while blockSize is what the format record states.
// They agree in the MPEG-1 rows and part in the MPEG-2 rows.
struct HeaderCase {
    uint8_t bytes[4];
    int version;
    uint32_t kbps, rate;
    uint16_t channels;
    uint32_t frameBytes, samplesPerFrame;
    uint32_t avgBytesPerSec;
    uint16_t blockSize;
    uint32_t flags;
};

TEST(Mp3FrameHeader, DecodesFieldsAndMakesTheFormatRecord)
{
    // Lengths are rounded down before padding is added: 144 * 128000 / 44100 = 417.9 gives 417, or
    // 418 when padded. The MPEG-2 frame has half the samples, so 72 * 64000 / 22050 gives 208, but
    // its block size is still computed with 144 and comes to 417. Bytes per second are the bitrate
    // over eight, 128000 / 8 = 16000. The flags are 2 without padding and 1 with it.
    const HeaderCase cases[] = {
        // 128 kbit/s, 44.1 kHz, joint stereo, without and with padding.
        {{0xFF, 0xFB, 0x90, 0x44}, 1, 128, 44100, 2, 417, 1152, 16000, 417, 2},
        {{0xFF, 0xFB, 0x92, 0x44}, 1, 128, 44100, 2, 418, 1152, 16000, 418, 1},
        // 320 kbit/s, 48 kHz, single channel.
        {{0xFF, 0xFB, 0xE4, 0xC0}, 1, 320, 48000, 1, 960, 1152, 40000, 960, 2},
        // 32 kbit/s, 32 kHz (no CRC protection bit set: FA).
        {{0xFF, 0xFA, 0x18, 0x00}, 1, 32, 32000, 2, 144, 1152, 4000, 144, 2},
        // MPEG-2, 64 kbit/s, 22.05 kHz: the frame holds 576 samples, while the
        // record's block size keeps the 1152-sample formula.
        {{0xFF, 0xF3, 0x80, 0xC0}, 2, 64, 22050, 1, 208, 576, 8000, 417, 2},
        // MPEG-2, 160 kbit/s, 16 kHz, padded.
        {{0xFF, 0xF3, 0xEA, 0x00}, 2, 160, 16000, 2, 721, 576, 20000, 1441, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kbps << " kbit/s " << c.rate << " Hz");
        Mp3FrameHeader h;
        // Fatal, because the fields of a header that did not parse say nothing.
        ASSERT_TRUE(Mp3FrameHeader::parse(c.bytes, h));
        EXPECT_EQ(h.mpegVersion(), c.version);
        EXPECT_EQ(h.bitrateKbps(), c.kbps);
        EXPECT_EQ(h.sampleRate(), c.rate);
        EXPECT_EQ(h.channels(), c.channels);
        EXPECT_EQ(h.frameBytes(), c.frameBytes);
        EXPECT_EQ(h.samplesPerFrame(), c.samplesPerFrame);
        const Mp3SourceFormat f = h.sourceFormat();
        // The record mixes values taken from the header, compared with the row, and constants that
        // hold for every header, compared with literals.
        EXPECT_EQ(f.formatTag, Mp3FormatTag);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        EXPECT_EQ(f.avgBytesPerSec, c.avgBytesPerSec);
        EXPECT_EQ(f.blockAlign, 1);
        EXPECT_EQ(f.bitsPerSample, 0);
        EXPECT_EQ(f.extraSize, 12);
        EXPECT_EQ(f.id, 1);
        EXPECT_EQ(f.flags, c.flags);
        EXPECT_EQ(f.blockSize, c.blockSize);
        EXPECT_EQ(f.framesPerBlock, 1);
        EXPECT_EQ(f.codecDelay, 1393);
    }
}

TEST(Mp3FrameHeader, RefusesWhatItCannotDecode)
{
    // Each row is a header the test above accepts with a single byte changed, so a refusal can
    // have just one cause. The MPEG-2.5 row starts from the MPEG-2 one, the others from the 128
    // kbit/s one. Free format has to be refused because its header gives no bitrate from which to
    // compute the frame length.
    const struct {
        const char* what;
        uint8_t bytes[4];
    } cases[] = {
        {"no sync", {0xFE, 0xFB, 0x90, 0x44}},
        {"Layer II", {0xFF, 0xFD, 0x90, 0x44}},
        {"Layer I", {0xFF, 0xFF, 0x90, 0x44}},
        {"MPEG-2.5", {0xFF, 0xE3, 0x80, 0xC0}},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x44}},
        {"reserved rate", {0xFF, 0xFB, 0x9C, 0x44}},
        {"free format", {0xFF, 0xFB, 0x00, 0x44}},
        {"bitrate index 15", {0xFF, 0xFB, 0xF0, 0x44}},
    };
    for (const auto& c : cases) {
        Mp3FrameHeader h;
        EXPECT_FALSE(Mp3FrameHeader::parse(c.bytes, h)) << c.what;
    }
}

TEST(Mp3FrameScanner, CountsTheSameFramesWhateverThePieces)
{
    Fixtures::Mp3Options o;
    o.vbrQuality = 3;
    const auto d = describeMp3(Fixtures::makeMp3(Fixtures::noise(1.0, 44100, 2, 3), o));
    ASSERT_TRUE(d);
    // Junk (here inside a frame) and the header of another stream are skipped
    // as the converter skips them.
    Bytes data(d->data(), d->data() + d->dataSize);
    // The last four bytes are the MPEG-2 mono header from the table above. It parses, but does not
    // match the 44.1 kHz stereo stream the scanner was given.
    const Bytes junk = {0x00, 0xFF, 0xFF, 0xE0, 0x12, 0xFF, 0xF3, 0x80, 0xC0};
    // The frame around byte 2000 is broken and everything behind it moves by nine bytes, so the
    // scanner has to find its place again.
    data.insert(data.begin() + 2000, junk.begin(), junk.end());

    const uint32_t window = 6000;
    // One feed of everything is the reference for the piecewise scans below.
    Mp3FrameScanner whole(d->first, window);
    whole.feed(data.data(), data.size());
    // One second at 44.1 kHz is about 44100 / 1152 = 38 frames; the lower limit leaves room for
    // the damage.
    ASSERT_GT(whole.frames(), 30u);
    EXPECT_LT(whole.minFrameBytes(), whole.maxFrameBytes()) << "variable bitrate expected";

    // Pieces of 1, 2 and 3 bytes split the four-byte header itself across calls, and the larger
    // ones cut through frame bodies at shifting places.
    for (size_t piece : {1, 2, 3, 5, 100, 417, 1000, 1441, 2047, 2048, 2049, 5000}) {
        Mp3FrameScanner s(d->first, window);
        for (size_t pos = 0; pos < data.size(); pos += piece) {
            // The last piece is cut to what is left.
            s.feed(data.data() + pos, std::min(piece, data.size() - pos));
        }
        EXPECT_EQ(s.frames(), whole.frames()) << "pieces of " << piece;
        // Skipped junk counts as fed.
        EXPECT_EQ(s.bytesFed(), data.size());
        EXPECT_EQ(s.minFrameBytes(), whole.minFrameBytes());
        EXPECT_EQ(s.maxFrameBytes(), whole.maxFrameBytes());
        // The fullest window may span several calls, so its state must survive from one feed to
        // the next.
        EXPECT_EQ(s.maxFramesInWindow(), whole.maxFramesInWindow()) << "pieces of " << piece;
    }
}

TEST(Mp3FrameScanner, FindsTheMostFramesInAnyStretch)
{
    Fixtures::Mp3Options o;
    o.vbrQuality = 0;
    // Quiet then loud: short frames, then long ones.
    auto signal = Fixtures::sine(200, 1.0, 44100, 2, 0.01);
    // With the short frames first, the fullest stretch lies early on, and the scanner must
    // remember that maximum while later windows hold fewer frames.
    signal.append(Fixtures::noise(1.0, 44100, 2, 8, 0.9));
    const auto d = describeMp3(Fixtures::makeMp3(signal, o));
    ASSERT_TRUE(d);
    // The frames, walked one by one.
    std::vector<std::pair<size_t, size_t>> frames; // start, end
    Mp3FrameHeader h;
    // The step uses the header that the condition has just parsed. The walk ends at the first
    // position without a header or with fewer than four bytes left.
    for (size_t pos = 0; pos + 4 <= d->dataSize && Mp3FrameHeader::parse(d->data() + pos, h);
         pos += h.frameBytes()) {
        frames.emplace_back(pos, pos + h.frameBytes());
    }
    for (uint32_t window : {500u, 1441u, 4000u, 16000u, 100000u}) {
        size_t most = 0;
        for (size_t last = 0; last < frames.size(); ++last) {
            size_t count = 0;
            for (size_t first = 0; first <= last; ++first) {
                // A frame counts when the stretch from its start to the end of the last one fits,
                // limit included. With 417-byte frames and a window of 1441, three frames span
                // 1251 and fit, four span 1668 and do not. A last frame longer than the window
                // gives zero.
                count += frames[last].second - frames[first].first <= window ? 1 : 0;
            }
            most = std::max(most, count);
        }
        Mp3FrameScanner s(d->first, window);
        s.feed(d->data(), d->dataSize);
        EXPECT_EQ(s.maxFramesInWindow(), most) << window;
    }
}

// The first two frames of a constant-bitrate 44.1 kHz stereo stream.
struct ThreeFrames {
    Bytes first, second, third;
    Mp3FrameHeader header;
};

const ThreeFrames& threeFrames()
{
    static const ThreeFrames t = [] {
        Fixtures::Mp3Options o;
        o.infoFrame = false;
        const auto d = describeMp3(Fixtures::makeMp3(Fixtures::sine(1000, 0.2, 44100, 2), o));
        ThreeFrames f;
        Mp3FrameHeader::parse(d->data(), f.header);
        size_t at = 0;
        for (Bytes* frame : {&f.first, &f.second, &f.third}) {
            Mp3FrameHeader header;
            Mp3FrameHeader::parse(d->data() + at, header);
            frame->assign(d->data() + at, d->data() + at + header.frameBytes());
            at += header.frameBytes();
        }
        return f;
    }();
    return t;
}

TEST(Mp3FrameHeader, AcceptsAFrameOnlyWhatFollowsItConfirms)
{
    const ThreeFrames& f = threeFrames();
    const Bytes stray = {0xFF, 0xFB, 0x90, 0x44}; // a header of the same stream
    const Bytes other = {0xFF, 0xF3, 0x14, 0xC4}; // a 24 kHz MPEG-2 header
    const Bytes cut(f.first.begin(), f.first.end() - 10);
    using S = Mp3FrameHeader::Search;
    using C = Mp3FrameHeader::Context;
    const struct {
        const char* what;
        Bytes data;
        C context;
        bool anyStream;
        S expected;
        size_t offset;
        uint32_t rate = 44100;
    } cases[] = {
        {"a frame and the next two", Fixtures::joined({f.first, f.second, f.third}), {}, false, S::Found, 0},
        {"a frame and the next wait for the header after them", Fixtures::joined({f.first, f.second}), {},
            false, S::Partial, 0},
        {"a frame and the next at the end", Fixtures::joined({f.first, f.second}), {.atEnd = true}, false,
            S::Found, 0},
        {"a frame, the next and an ID3v1 tag", Fixtures::joined({f.first, f.second, Fixtures::id3v1Tag("t")}),
            {}, false, S::Found, 0},
        {"a frame, the next and junk", Fixtures::joined({f.first, f.second, Bytes(100, 0)}), {}, false,
            S::None, f.first.size() + f.second.size() + 97},
        {"a stray header before them", Fixtures::joined({stray, f.first, f.second, f.third}), {}, false,
            S::Found, 4},
        {"the stray header in sync", Fixtures::joined({stray, f.first, f.second}), {.inSync = true}, false,
            S::Found, 0},
        {"another stream's header, any stream", Fixtures::joined({other, f.first, f.second, f.third}), {},
            true, S::Found, 4},
        // Two headers of another stream a frame apart (its 24 bytes at
        // 8 kbit/s) agree with each other, and not a third time.
        {"two stray headers a frame apart, any stream",
            Fixtures::joined({other, Bytes(20, 0), other, Bytes(20, 0), f.first, f.second, f.third}), {},
            true, S::Found, 48},
        {"three stray headers a frame apart, any stream",
            Fixtures::joined({other, Bytes(20, 0), other, Bytes(20, 0), other, Bytes(20, 0), f.first}), {},
            true, S::Found, 0, 24000},
        {"a frame alone waits", f.first, {}, false, S::Partial, 0},
        {"a frame alone at the end", f.first, {.atEnd = true}, false, S::Found, 0},
        {"a frame and 3 bytes at the end", Fixtures::joined({f.first, {1, 2, 3}}), {.atEnd = true}, false,
            S::Found, 0},
        {"a frame and an ID3v1 tag", Fixtures::joined({f.first, Fixtures::id3v1Tag("t")}), {}, false,
            S::Found, 0},
        {"a frame and junk at the end", Fixtures::joined({f.first, Bytes(100, 0)}), {.atEnd = true}, false,
            S::None, 97 + f.first.size()},
        {"junk, a frame, its confirmation to come", Fixtures::joined({{0, 0}, f.first, {0xFF}}), {}, false,
            S::Partial, 2},
        {"a cut frame in sync", cut, {.inSync = true}, false, S::Partial, 0},
        {"a cut frame in sync at the end", cut, {.inSync = true, .atEnd = true}, false, S::Partial, 0},
        {"a cut frame out of sync at the end", cut, {.atEnd = true}, false, S::None, cut.size() - 3},
        {"three bytes", Bytes{0xFF, 0xFB, 0x90}, {}, false, S::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t offset = 12345;
        Mp3FrameHeader header;
        const S found = Mp3FrameHeader::find(
            c.data.data(), c.data.size(), c.anyStream ? nullptr : &f.header, c.context, offset, header);
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(offset, c.offset);
        if (found != S::None) {
            EXPECT_EQ(header.sampleRate(), c.rate);
        }
    }
}

TEST(Mp3FrameScanner, CountsOnlyConfirmedFramesAndSettlesTheEnd)
{
    const ThreeFrames& f = threeFrames();
    const Bytes stray = {0xFF, 0xFB, 0x90, 0x44};
    const struct {
        const char* what;
        Bytes data;
        uint64_t beforeEnd; // frames() before finish()
        uint64_t frames; // after it
        uint64_t firstOffset;
    } cases[] = {
        {"three frames", Fixtures::joined({f.first, f.second, f.third}), 3, 3, 0},
        {"two frames", Fixtures::joined({f.first, f.second}), 0, 2, 0},
        {"a stray header first", Fixtures::joined({stray, f.first, f.second, f.third}), 3, 3, 4},
        {"stray bytes after the frames", Fixtures::joined({f.first, f.second, f.third, stray}), 3, 3, 0},
        {"one frame", f.first, 0, 1, 0},
        {"junk and one frame", Fixtures::joined({Bytes(50, 0xFF), f.first}), 0, 1, 50},
        {"a header and junk", Fixtures::joined({f.first, Bytes(2000, 0)}), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t piece : {size_t{1}, size_t{7}, size_t{500}, c.data.size()}) {
            SCOPED_TRACE(piece);
            // Of the given stream, and of whichever stream comes first.
            for (bool anyStream : {false, true}) {
                Mp3FrameScanner s = anyStream ? Mp3FrameScanner() : Mp3FrameScanner(f.header);
                for (size_t pos = 0; pos < c.data.size(); pos += piece) {
                    s.feed(c.data.data() + pos, std::min(piece, c.data.size() - pos));
                }
                EXPECT_EQ(s.frames(), c.beforeEnd);
                EXPECT_EQ(s.frames() + s.pendingFrames(), c.frames);
                s.finish();
                EXPECT_EQ(s.frames(), c.frames);
                EXPECT_EQ(s.pendingFrames(), 0u);
                if (c.frames != 0) {
                    EXPECT_EQ(s.firstFrameOffset(), c.firstOffset);
                    ASSERT_TRUE(s.reference());
                    EXPECT_TRUE(s.reference()->sameStream(f.header));
                } else {
                    EXPECT_FALSE(s.firstFrameOffset());
                }
            }
        }
    }
}

} // namespace
} // namespace Nerova::Sys::Test
