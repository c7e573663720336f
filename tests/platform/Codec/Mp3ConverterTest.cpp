// The MP3 converter against libmpg123's own decode of the same files.
#include "Mp3TestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

namespace Nerova::Sys::Test {
namespace {

using Fixtures::Mp3Options;

// The two rate modes exclude each other within a row: constant-rate rows set vbrQuality to -1, and
// variable-rate rows leave bitrateKbps at 0.
struct EncodeCase {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    int bitrateKbps; // constant bitrate, or
    int vbrQuality; // variable bitrate when >= 0
    bool infoFrame;
    bool id3v1;
    bool id3v2;
};

// The tag flags matter as much as the rates, because they change what describeMp3 takes as the
// data. In the rows with both tags, the ID3v1 trailer stays inside the data and the converter has
// to get past it.
const EncodeCase EncodeCases[] = {
    {"Mpeg1Cbr128Stereo44k", 44100, 2, 128, -1, true, false, false},
    {"Mpeg1Cbr320Stereo48k", 48000, 2, 320, -1, true, true, false},
    {"Mpeg1Cbr64Mono32k", 32000, 1, 64, -1, false, false, true},
    {"Mpeg1VbrStereo44k", 44100, 2, 0, 2, true, true, true},
    {"Mpeg1VbrMono48k", 48000, 1, 0, 5, true, false, false},
    {"Mpeg2Cbr64Mono22k", 22050, 1, 64, -1, true, false, false},
    {"Mpeg2Cbr160Stereo24k", 24000, 2, 160, -1, true, true, true},
    {"Mpeg2VbrMono16k", 16000, 1, 0, 4, true, false, true},
    {"Mpeg2VbrStereo22k", 22050, 2, 0, 6, false, true, false},
};

// A sound with an onset, a steady tone and noise, so that every part of the
// codec has work to do; different per channel.
Fixtures::Signal testSignal(uint32_t rate, uint16_t channels)
{
    // The order and lengths matter to the tone check below: silence ends at 0.05 s and the tone
    // lasts until 0.55 s. Channel 0 must carry 440 Hz for mono and stereo alike.
    auto s = Fixtures::silence(0.05, rate, channels);
    s.append(channels == 1 ? Fixtures::sine(440, 0.5, rate, 1) : Fixtures::multiSine({440, 660}, 0.5, rate));
    s.append(Fixtures::noise(0.35, rate, channels, 7, 0.3));
    return s;
}

Mp3Data encode(const EncodeCase& c)
{
    Mp3Options o;
    o.bitrateKbps = c.bitrateKbps;
    o.vbrQuality = c.vbrQuality;
    o.infoFrame = c.infoFrame;
    o.id3v1 = c.id3v1;
    o.id3v2 = c.id3v2;
    auto d = describeMp3(Fixtures::makeMp3(testSignal(c.rate, c.channels), o));
    if (!d) {
        // ASSERT macros need a function returning void, so the failure is recorded here and an
        // empty Mp3Data goes back. The parameterized tests stop on its empty file.
        ADD_FAILURE() << "no frame in the fixture";
        return {};
    }
    return *d;
}

class Mp3ConverterPeer : public ::testing::TestWithParam<EncodeCase> { };

TEST_P(Mp3ConverterPeer, WholeConversionEqualsPeerAndSizeIsExact)
{
    const Mp3Data d = encode(GetParam());
    ASSERT_FALSE(d.file.empty());
    const auto peer = peerDecode(d.file, d.first.sampleRate(), d.first.channels());
    // Without this an empty reference would match an empty conversion and the test would prove
    // nothing.
    ASSERT_GT(peer.frames, 0u);
    // Two bytes per sample: an MPEG-1 stereo frame gives 1152 * 2 * 2 = 4608 bytes, an MPEG-2 mono
    // frame 576 * 1 * 2 = 1152.
    const size_t bytesPerFrame = size_t{d.first.samplesPerFrame()} * d.first.channels() * 2;
    ASSERT_EQ(peer.pcm.size(), peer.frames * bytesPerFrame);

    Mp3Converter conv;
    ASSERT_EQ(openFor(conv, d), Mp3Converter::Ok);
    EXPECT_EQ(conv.scannedFrames(), peer.frames);
    uint32_t size = 0;
    // Asked after openFor has scanned the data: at a variable bitrate the byte length alone does
    // not tell how many frames there are, yet the answer must be exact.
    ASSERT_EQ(conv.size(static_cast<uint32_t>(d.dataSize), Mp3Converter::SizeOf::DestinationForSource, size),
        Mp3Converter::Ok);
    EXPECT_EQ(size, peer.frames * bytesPerFrame);

    const Bytes pcm = convertWhole(conv, d);
    EXPECT_TRUE(pcm == peer.pcm) << "PCM differs from the reference decode";

    // And it is the sound that went in: the tone is there.
    const auto decoded =
        Fixtures::fromPcm16(pcm.data(), pcm.size(), d.first.channels(), d.first.sampleRate());
    const auto left = decoded.channel(0);
    // The window runs from 0.1 s to 0.4 s, at 44.1 kHz samples 4410 to 17640. That lies well
    // inside the tone, so the delay the codec adds cannot bring silence or noise into it.
    const size_t toneStart = d.first.sampleRate() / 10, toneLength = d.first.sampleRate() * 3 / 10;
    EXPECT_NEAR(
        Fixtures::dominantFrequency(std::span(left).subspan(toneStart, toneLength), decoded.rate), 440, 5);
}

TEST_P(Mp3ConverterPeer, StreamingInVariedPiecesEqualsPeer)
{
    const Mp3Data d = encode(GetParam());
    ASSERT_FALSE(d.file.empty());
    const auto peer = peerDecode(d.file, d.first.sampleRate(), d.first.channels());
    const uint32_t second = d.first.sourceFormat().avgBytesPerSec;
    const uint32_t oneFrame = d.first.samplesPerFrame() * d.first.channels() * 2;

    // A fixed seed gives the same piece sizes on each run, so a failure can be repeated.
    std::mt19937 gen(11);
    // No piece size goes below 1441 bytes, the longest frame: 144 * 320000 / 32000 plus one byte
    // of padding. The odd pieces start at 1500, 2477, 3454 and wrap below 8500. The last way
    // limits the output instead, so a call offered a second of source has room for one frame of
    // PCM.
    const struct {
        const char* name;
        Streaming how;
    } ways[] = {
        {"one second", {[&](size_t) { return size_t{second}; }}},
        {"longest frame", {[](size_t) { return size_t{1441}; }}},
        {"odd pieces", {[](size_t call) { return size_t{1500 + (call * 977) % 7000}; }}},
        {"random pieces", {[&](size_t) { return size_t{1441 + gen() % 9000}; }}},
        {"one frame of room", {[&](size_t) { return size_t{second}; }, oneFrame}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A new converter for each way keeps one way's decoder state out of the next.
        Mp3Converter conv;
        ASSERT_EQ(openFor(conv, d), Mp3Converter::Ok);
        EXPECT_TRUE(convertStreaming(conv, d, way.how) == peer.pcm);
    }
}

// Converters on several threads at once share nothing: each gives the PCM it
// gives alone (the engine decodes on its I/O thread and its polling thread).
TEST(Mp3ConverterThreads, ConvertersOnSeveralThreadsGiveTheirOwnPcm)
{
    std::vector<Mp3Data> data;
    std::vector<Bytes> expected;
    for (const auto& c : EncodeCases) {
        data.push_back(encode(c));
        expected.push_back(
            peerDecode(data.back().file, data.back().first.sampleRate(), data.back().first.channels()).pcm);
    }
    // Sized before the threads start, so that each thread assigns its own element and the vector
    // never reallocates under them; no lock is needed.
    std::vector<Bytes> results(data.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < data.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            // Each pass overwrites the result, so the comparison sees the last successful one;
            // repeating makes the threads overlap for longer.
            for (int pass = 0; pass < 3; ++pass) {
                Mp3Converter conv;
                if (openFor(conv, data[i]) == Mp3Converter::Ok) {
                    results[i] = convertWhole(conv, data[i]);
                }
            }
        });
    }
    // The results may be read only once each writer has finished.
    for (auto& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < data.size(); ++i) {
        EXPECT_TRUE(results[i] == expected[i]) << EncodeCases[i].name;
    }
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Encodings, Mp3ConverterPeer, ::testing::ValuesIn(EncodeCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Nerova::Sys::Test
