// The shared fixture makers: what they write is what the other tests rely on.
#include "support/AudioFixtures.h"

#include "Mp3TestData.h"

#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace Nerova::Fixtures {
namespace {

// Checks the makers of test signals and of WAVE, Ogg, MP3 and MIDI data against values worked out
// by hand or against a separate reader. Signals are measured for frequency, level and onsets,
// while WAVE and MIDI bytes are compared at known offsets or as a whole. Ogg data goes back
// through vorbisfile, which reads it by way of the MemoryFile callbacks, and MP3 data is walked
// frame by frame. The tests share no state and can run in any order. The little-endian readers
// check no bounds, so the offset given must leave room for the whole field.
uint32_t le32(const Bytes& b, size_t at)
{
    // The top byte is widened to unsigned first: as a promoted int, a value of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(SignalFixtures, GeneratorsAndAnalysisAgree)
{
    for (const auto& [frequency, rate] :
        {std::pair{100.0, 44100u}, {440.0, 44100u}, {1000.0, 22050u}, {5000.0, 48000u}, {7919.0, 32000u}}) {
        const auto s = sine(frequency, 0.5, rate, 1, 0.5);
        // The tolerance is relative, 0.2 percent: 0.2 Hz at 100 Hz, but nearly 16 Hz at 7919 Hz.
        EXPECT_NEAR(dominantFrequency(s.samples, rate), frequency, frequency * 0.002) << frequency;
        // A sine of amplitude A has an rms of A / sqrt(2), here about 0.354.
        EXPECT_NEAR(rms(s.samples), 0.5 / std::sqrt(2.0), 1e-3);
        EXPECT_NEAR(peak(s.samples), 0.5, 1e-3);
        // tonePower is the square of half the amplitude, so 0.5 gives 0.25 * 0.25 = 0.0625.
        EXPECT_NEAR(tonePower(s.samples, rate, frequency), 0.25 * 0.25, 2e-3);
        // One and a half times the tone is no harmonic of it and stays below half the rate in
        // these cases; the closest is 7919 Hz, where 11878.5 is held against 16000.
        EXPECT_LT(tonePower(s.samples, rate, frequency * 1.5), 1e-4);
    }
    const auto stereo = multiSine({300, 900}, 0.2, 44100);
    EXPECT_NEAR(dominantFrequency(stereo.channel(1), 44100), 900, 2);
    // Silence has no strongest frequency and is reported as exactly 0, hence no tolerance.
    EXPECT_EQ(dominantFrequency(silence(0.1, 44100).samples, 44100), 0);

    // The last argument is the seed: equal seeds must repeat the samples exactly, and another seed
    // must change them.
    const auto a = noise(0.1, 44100, 2, 5), b = noise(0.1, 44100, 2, 5), c = noise(0.1, 44100, 2, 6);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NE(a.samples, c.samples);
    EXPECT_LE(peak(a.samples), 0.5);
    // Values spread evenly over -0.5 to 0.5 have an rms of 0.5 / sqrt(3), about 0.289.
    EXPECT_NEAR(rms(a.samples), 0.5 / std::sqrt(3.0), 0.02); // uniform noise
}

TEST(SignalFixtures, OnsetsAndComparison)
{
    auto s = silence(0.1, 44100);
    s.append(sine(440, 0.2, 44100)).append(silence(0.3, 44100)).append(sine(880, 0.1, 44100));
    const auto found = onsets(s.samples, 44100);
    ASSERT_EQ(found.size(), 2u);
    // The first tone starts after 0.1 s, at sample 4410, and the second after 0.1 + 0.2 + 0.3 s,
    // at 26460. The end of a tone must not count as an onset. 221 samples are about 5 ms.
    EXPECT_NEAR(static_cast<double>(found[0]), 4410, 221);
    EXPECT_NEAR(static_cast<double>(found[1]), 26460, 221);

    auto t = s;
    // The change of 0.01 lies between the two tolerances used below, so the same pair passes at
    // 0.02 and fails at 0.001, with index 100 reported.
    t.samples[100] += 0.01f;
    EXPECT_TRUE(compare(s.samples, t.samples, 0.02).within());
    const auto off = compare(s.samples, t.samples, 0.001);
    ASSERT_TRUE(off.firstOutside);
    EXPECT_EQ(*off.firstOutside, 100u);
    // With one sample less, the signals must differ even though the samples they share are still
    // within the tolerance.
    t.samples.pop_back();
    EXPECT_FALSE(compare(s.samples, t.samples, 0.02).within());
}

TEST(WaveFixtures, SampleEncodings)
{
    Signal s;
    s.samples = {0.0f, 0.5f, -1.0f, 1.0f};
    // 8-bit samples are unsigned around 128: 0.5 becomes 128 + 64 = 192 and -1 becomes 0. Full
    // scale would be 256 and is held at 255.
    EXPECT_EQ(encodeSamples(s, SampleFormat::Pcm8), (Bytes{128, 192, 0, 255}));
    // The wider integer formats are signed with the low byte first: 0.5 is 0x4000, -1 is 0x8000,
    // and +1 is held at 0x7FFF because 0x8000 would turn negative.
    EXPECT_EQ(encodeSamples(s, SampleFormat::Pcm16), (Bytes{0, 0, 0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F}));
    EXPECT_EQ(
        encodeSamples(s, SampleFormat::Pcm24), (Bytes{0, 0, 0, 0, 0, 0x40, 0, 0, 0x80, 0xFF, 0xFF, 0x7F}));
    const Bytes f = encodeSamples(s, SampleFormat::Float32);
    float half;
    // The second sample starts at byte 4. It is copied out, since reading a float through a byte
    // pointer would break the aliasing rules.
    std::memcpy(&half, f.data() + 4, 4);
    EXPECT_EQ(half, 0.5f);

    // Back again, within the step of each format.
    const auto tone = sine(440, 0.01, 8000, 2, 0.9);
    // For 8, 16 and 24 bits the step is one unit of the integer scale, such as 1/32768. Float32
    // must come back unchanged, so its step is 0.
    for (const auto& [format, step] : {std::pair{SampleFormat::Pcm8, 1.0 / 128},
             {SampleFormat::Pcm16, 1.0 / 32768}, {SampleFormat::Pcm24, 1.0 / 8388608},
             {SampleFormat::Pcm32, 1e-9}, {SampleFormat::Float32, 0.0}}) {
        const Bytes bytes = encodeSamples(tone, format);
        // The encoded bytes carry no header, so format, channels and rate have to be given again.
        const auto back = decodeSamples(bytes.data(), bytes.size(), format, 2, 8000);
        EXPECT_TRUE(compare(back.samples, tone.samples, step).within()) << static_cast<int>(format);
    }
}

TEST(WaveFixtures, RiffOfChunksAsGiven)
{
    // "data" before "fmt ", a short "fmt " declared as 14 bytes, an odd chunk
    // without its pad byte.
    const Bytes r =
        makeRiff({{"data", Bytes(4, 1)}, {"fmt ", fmtChunk(1, 8000, SampleFormat::Pcm16).payload, 14},
                     {"odd!", Bytes(3, 2)}},
            false);
    // The first chunk follows the 12 bytes of RIFF, size and WAVE. Its 8-byte header and 4 bytes
    // of data put "fmt " at 24.
    EXPECT_EQ(std::memcmp(r.data() + 12, "data", 4), 0);
    EXPECT_EQ(std::memcmp(r.data() + 24, "fmt ", 4), 0);
    EXPECT_EQ(le32(r, 28), 14u);
    // All 16 payload bytes are written although 14 are declared, so the next chunk starts at 24 +
    // 8 + 16 = 48, not at 46.
    EXPECT_EQ(std::memcmp(r.data() + 48, "odd!", 4), 0);
    EXPECT_EQ(r.size(), 48u + 8 + 3);
    EXPECT_EQ(le32(r, 4), r.size() - 8);
}

TEST(WaveFixtures, LayoutOfChunks)
{
    // 0.01 s at 8000 Hz are 80 frames. With two channels of 3 bytes, a frame takes 6 bytes and the
    // data 480, the numbers that the offsets below build on.
    const auto s = sine(440, 0.01, 8000, 2);
    WaveOptions o;
    o.format = SampleFormat::Pcm24;
    o.extensible = true;
    o.chunksBeforeData = {{"LIST", Bytes(5, 'x')}};
    o.chunksAfterData = {{"id3 ", Bytes(3, 'y')}};
    const Bytes w = makeWave(s, o);
    EXPECT_EQ(std::memcmp(w.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(w, 4), w.size() - 8);
    EXPECT_EQ(std::memcmp(w.data() + 8, "WAVE", 4), 0);
    // "fmt " of 40 bytes: extensible tag, the shape, then valid bits, mask and the sub-format.
    EXPECT_EQ(std::memcmp(w.data() + 12, "fmt ", 4), 0);
    EXPECT_EQ(le32(w, 16), 40u);
    EXPECT_EQ(le16(w, 20), 0xFFFE);
    EXPECT_EQ(le16(w, 22), 2);
    EXPECT_EQ(le32(w, 24), 8000u);
    EXPECT_EQ(le32(w, 28), 8000u * 6);
    EXPECT_EQ(le16(w, 32), 6);
    EXPECT_EQ(le16(w, 34), 24);
    // The extension is 22 bytes long: 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format. Mask 3 is front left and front right, and the sub-format begins with the PCM
    // tag, 1.
    EXPECT_EQ(le16(w, 36), 22);
    EXPECT_EQ(le16(w, 38), 24);
    EXPECT_EQ(le32(w, 40), 3u);
    EXPECT_EQ(le16(w, 44), 1);
    // The odd LIST chunk is followed by its pad byte, then "data".
    EXPECT_EQ(std::memcmp(w.data() + 60, "LIST", 4), 0);
    EXPECT_EQ(le32(w, 64), 5u);
    EXPECT_EQ(w[73], 0);
    EXPECT_EQ(std::memcmp(w.data() + 74, "data", 4), 0);
    EXPECT_EQ(le32(w, 78), 80u * 6);
    // findChunk gives the offset of the chunk's name, not of its payload, which starts 8 bytes
    // later.
    EXPECT_EQ(findChunk(w, "data"), 74u);
    EXPECT_EQ(findChunk(w, "id3 "), 82u + 480);
    // The last chunk is padded as well: 8 bytes of header, 3 of payload and 1 of padding.
    EXPECT_EQ(w.size(), 82u + 480 + 8 + 3 + 1);

    WaveOptions plain;
    plain.padOddChunks = false;
    plain.chunksBeforeData = {{"junk", Bytes(1, 0)}};
    // The declared size is written as given, whatever the real length of the data.
    plain.declaredDataSize = 0xFFFFFFF0;
    const Bytes p = makeWave(sine(440, 0.01, 8000, 1), plain);
    EXPECT_EQ(le32(p, 16), 16u);
    EXPECT_EQ(le16(p, 20), 1);
    EXPECT_EQ(std::memcmp(p.data() + 36, "junk", 4), 0);
    // Without padding, the one byte of junk leaves the next chunk at an odd offset: 36 + 8 + 1 =
    // 45.
    EXPECT_EQ(std::memcmp(p.data() + 45, "data", 4), 0);
    EXPECT_EQ(le32(p, 49), 0xFFFFFFF0u);
    // truncated takes the number of bytes to keep, withoutTail the number to drop.
    EXPECT_EQ(truncated(p, 10).size(), 10u);
    EXPECT_EQ(withoutTail(p, 10).size(), p.size() - 10);

    WaveOptions withExtra;
    withExtra.format = SampleFormat::Float32;
    withExtra.fmtWithExtraSize = true;
    const Bytes x = makeWave(sine(440, 0.01, 8000, 1), withExtra);
    // The 18 bytes are the basic 16 plus a two-byte extension size, which is 0. Tag 3 marks IEEE
    // float samples.
    EXPECT_EQ(le32(x, 16), 18u);
    EXPECT_EQ(le16(x, 20), 3);
    EXPECT_EQ(le16(x, 36), 0);
}

// vorbisfile reading from memory: the independent check of the Ogg maker.
struct MemoryFile {
    // Borrowed: the bytes must stay alive and unchanged for as long as vorbisfile reads from them.
    const Bytes* data;
    // Shared by the three callbacks and kept between 0 and the size of the data, which the
    // subtraction in readMemory relies on.
    size_t position = 0;
};

// Follows fread: it copies what is left at most and returns whole items, so 0 tells vorbisfile
// that the data has ended. The check on size avoids a division by zero.
size_t readMemory(void* ptr, size_t size, size_t count, void* source)
{
    auto* m = static_cast<MemoryFile*>(source);
    const size_t n = std::min(size * count, m->data->size() - m->position);
    std::memcpy(ptr, m->data->data() + m->position, n);
    m->position += n;
    return size == 0 ? 0 : n / size;
}

// Follows fseek: 0 on success, or -1 with the position left as it was.
int seekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<MemoryFile*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0
        : whence == SEEK_CUR                    ? static_cast<ogg_int64_t>(m->position)
                                                : static_cast<ogg_int64_t>(m->data->size());
    // The position just past the last byte is allowed, because vorbisfile seeks to the end and
    // asks for the position to learn the length.
    if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(m->data->size())) {
        return -1;
    }
    m->position = static_cast<size_t>(base + offset);
    return 0;
}

long tellMemory(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }

TEST(OggFixtures, DecodesThroughVorbisfileToTheSameLengthAndComments)
{
    const auto s = multiSine({440, 1320}, 1.25, 44100);
    OggOptions o;
    o.comments = loopComments(88200, 44100);
    // This entry uses a colon where Vorbis comments have an equals sign; the maker must pass it on
    // as it stands.
    o.comments.push_back("LOOPSTART:5");
    const Bytes ogg = makeOgg(s, o);

    MemoryFile file{&ogg};
    OggVorbis_File vf;
    // There is no close callback, so ov_clear leaves the memory alone; it belongs to this test.
    const ov_callbacks callbacks = {readMemory, seekMemory, nullptr, tellMemory};
    ASSERT_EQ(ov_open_callbacks(&file, &vf, nullptr, 0, callbacks), 0);
    EXPECT_EQ(ov_info(&vf, -1)->channels, 2);
    EXPECT_EQ(ov_info(&vf, -1)->rate, 44100);
    // Vorbis codes in blocks that need not end with the signal, so the total matches only if the
    // stream marks its end at frame 1.25 * 44100 = 55125.
    EXPECT_EQ(ov_pcm_total(&vf, -1), static_cast<ogg_int64_t>(s.frames()));
    const vorbis_comment* vc = ov_comment(&vf, -1);
    ASSERT_EQ(vc->comments, 3);
    EXPECT_STREQ(vc->user_comments[0], "LOOPSTART=88200");
    EXPECT_STREQ(vc->user_comments[1], "LOOPLENGTH=44100");
    EXPECT_STREQ(vc->user_comments[2], "LOOPSTART:5");

    Bytes pcm;
    char piece[4096];
    int section = 0;
    long n;
    // Asks for little-endian signed 16-bit samples. A call may return less than the buffer holds,
    // and both the end (0) and an error (negative) leave the loop; the size check below tells them
    // apart.
    while ((n = ov_read(&vf, piece, sizeof piece, 0, 2, 1, &section)) > 0) {
        pcm.insert(pcm.end(), piece, piece + n);
    }
    // Comes before the next ASSERT, which would leave the test early and skip the release.
    ov_clear(&vf);
    ASSERT_EQ(pcm.size(), s.frames() * 4);
    const auto decoded = fromPcm16(pcm.data(), pcm.size(), 2, 44100);
    // The coding is lossy, so the pitch is checked for each channel and not the samples. Different
    // tones also reveal swapped channels.
    EXPECT_NEAR(dominantFrequency(decoded.channel(0), 44100), 440, 3);
    EXPECT_NEAR(dominantFrequency(decoded.channel(1), 44100), 1320, 3);
}

TEST(Mp3Fixtures, VersionsRatesBitratesAndTags)
{
    // A vbr of -1 asks for constant bitrate; other values are the variable bitrate quality. The
    // version is what the rate implies: 1 from 32000 Hz up, 2 for the lower rates here.
    const struct {
        uint32_t rate;
        uint16_t channels;
        int vbr;
        int version;
    } cases[] = {{44100, 2, -1, 1}, {48000, 1, -1, 1}, {32000, 2, 3, 1}, {22050, 1, -1, 2}, {24000, 2, 5, 2},
        {16000, 1, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, vbr " << c.vbr);
        Mp3Options o;
        o.bitrateKbps = c.version == 1 ? 128 : 64;
        o.vbrQuality = c.vbr;
        o.id3v1 = true;
        o.id3v2 = true;
        o.id3v2Padding = 100;
        const Bytes file = makeMp3(noise(0.5, c.rate, c.channels, 1), o);
        const Bytes tag = id3v2Tag(o.title, 100);
        // Keeps the comparison with the tag and the step back of 128 bytes inside the file.
        ASSERT_GT(file.size(), tag.size() + 128);
        EXPECT_TRUE(std::equal(tag.begin(), tag.end(), file.begin()));
        EXPECT_EQ(std::memcmp(file.data() + file.size() - 128, "TAG", 3), 0);
        auto d = Sys::Test::describeMp3(file);
        ASSERT_TRUE(d);
        // The synchsafe size leads straight to the first frame.
        EXPECT_TRUE(Sys::Mp3FrameHeader::parse(file.data() + d->dataOffset, d->first));
        EXPECT_EQ(d->first.mpegVersion(), c.version);
        EXPECT_EQ(d->first.sampleRate(), c.rate);
        EXPECT_EQ(d->first.channels(), c.channels);

        // Walk the frames: bitrates vary only for variable bitrate.
        std::set<uint32_t> bitrates;
        size_t pos = d->dataOffset;
        Sys::Mp3FrameHeader h;
        // A frame header takes 4 bytes and has to lie before the 128-byte trailer. The walk also
        // stops at the first position that does not parse.
        while (pos + 4 <= file.size() - 128 && Sys::Mp3FrameHeader::parse(file.data() + pos, h)) {
            bitrates.insert(h.bitrateKbps());
            pos += h.frameBytes();
        }
        // Ending exactly here shows that no gap, stray byte or cut frame lies between the first
        // frame and the trailer.
        EXPECT_EQ(pos, file.size() - 128) << "frames run to the trailer";
        if (c.vbr < 0) {
            EXPECT_EQ(bitrates.size(), 1u);
        } else {
            EXPECT_GT(bitrates.size(), 2u);
        }
    }
    // 8 kHz gives MPEG-2.5 frames (version bits 0), which the converter refuses.
    const Bytes low = makeMp3(sine(440, 0.3, 8000, 1), {});
    ASSERT_GT(low.size(), 4u);
    EXPECT_EQ(low[0], 0xFF);
    // The second header byte holds the version in bits 4 and 3 and the layer in bits 2 and 1,
    // where 1 stands for Layer III.
    EXPECT_EQ((low[1] >> 3) & 3, 0);
    EXPECT_EQ((low[1] >> 1) & 3, 1) << "Layer III";
    Sys::Mp3FrameHeader refused;
    EXPECT_FALSE(Sys::Mp3FrameHeader::parse(low.data(), refused));

    // The size is 129 bytes of padding plus 13 for the title, 142 in all. That is 1 * 128 + 14, so
    // byte 8 is 0x01 and byte 9 is 0x0E.
    EXPECT_EQ(id3v2Tag("ab", 0x81)[9], 0x0E) << "size bytes hold 7 bits each";
    EXPECT_EQ(id3v2Tag("ab", 0x81)[8], 0x01);
}

TEST(MidiFixtures, WritesTheFileByteForByte)
{
    MidiFileWriter midi(480, 1);
    const size_t t0 = midi.addTrack();
    const size_t t1 = midi.addTrack();
    midi.tempo(t0, 0, 500000).meta(t0, 0, 0x03, {'A'});
    // The second argument is the distance from the track's previous event, not an absolute tick:
    // 960 is written as 0x87 0x40, 7 * 128 + 64, although the event before it already came 240
    // ticks in.
    midi.controlChange(t1, 0, 0, 7, 100)
        .noteOn(t1, 0, 9, 36, 127)
        .noteOff(t1, 240, 9, 36)
        .controlChange(t1, 960, 0, 111, 0)
        .sysex(t1, 0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .raw(t1, 0, {0x40, 0x40}); // running status: another note off
    // The track lengths, 16 and 33, include the 4 bytes of the end-of-track event that the writer
    // adds itself. The tempo 500000 is 0x07A120 in three bytes, and the sysex length 5 counts the
    // closing 0xF7.
    const Bytes expected = {
        'M',
        'T',
        'h',
        'd',
        0,
        0,
        0,
        6,
        0,
        1,
        0,
        2,
        0x01,
        0xE0,
        'M',
        'T',
        'r',
        'k',
        0,
        0,
        0,
        16,
        0x00,
        0xFF,
        0x51,
        0x03,
        0x07,
        0xA1,
        0x20,
        0x00,
        0xFF,
        0x03,
        0x01,
        'A',
        0x00,
        0xFF,
        0x2F,
        0x00,
        'M',
        'T',
        'r',
        'k',
        0,
        0,
        0,
        33,
        0x00,
        0xB0,
        7,
        100,
        0x00,
        0x99,
        36,
        127,
        0x81,
        0x70,
        0x89,
        36,
        0,
        0x87,
        0x40,
        0xB0,
        111,
        0,
        0x00,
        0xF0,
        0x05,
        0x7E,
        0x7F,
        0x09,
        0x01,
        0xF7,
        0x00,
        0x40,
        0x40,
        0x00,
        0xFF,
        0x2F,
        0x00,
    };
    EXPECT_EQ(midi.bytes(), expected);
}

TEST(MidiFixtures, DamagedLayouts)
{
    MidiFileWriter midi(96, 0);
    const size_t t = midi.addTrack();
    // A loop point is controller 111 with value 0, here on channel 2, hence the status byte 0xB2.
    midi.loopPoint(t, 0x80, 2);
    midi.setEndOfTrack(false);
    // A header length of 8 adds two zero bytes after the usual six, so the track starts two bytes
    // later.
    midi.setHeaderLength(8);
    // Only the declared length changes; the track still holds the 5 bytes of its one event.
    midi.setDeclaredTrackLength(t, 0x1000);
    const Bytes expected = {
        'M',
        'T',
        'h',
        'd',
        0,
        0,
        0,
        8,
        0,
        0,
        0,
        1,
        0,
        96,
        0,
        0,
        'M',
        'T',
        'r',
        'k',
        0,
        0,
        0x10,
        0,
        0x81,
        0x00,
        0xB2,
        111,
        0,
    };
    EXPECT_EQ(midi.bytes(), expected);
}

TEST(MidiFixtures, VariableLengthNumbers)
{
    // Seven bits go into a byte, highest group first, and the top bit says that more follow: 0x80
    // is 1 * 128 + 0 and becomes 0x81 0x00. The values include both sides of the steps to two and
    // three bytes, and 0x0FFFFFFF, the largest that four bytes can hold.
    const std::pair<uint32_t, Bytes> cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& [value, bytes] : cases) {
        Bytes out;
        MidiFileWriter::appendVariableLength(out, value);
        EXPECT_EQ(out, bytes) << value;
    }
}

} // namespace
} // namespace Nerova::Fixtures
