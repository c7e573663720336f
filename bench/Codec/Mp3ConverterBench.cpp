// Decode throughput of the MP3 converter against libmpg123 used directly on the
// same data. The converter finds frames itself and feeds them one at a time;
// this measures what that costs.
#include "Support/InterleavedMain.h"
#include "support/AudioFixtures.h"

#include <NerovaSys/Codec/Mp3Converter.h>
#include <NerovaSys/Codec/Mp3FrameHeader.h>

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstring>
#include <stdexcept>

namespace {

using Nerova::Sys::Mp3Converter;
using Nerova::Sys::Mp3FrameHeader;
using Nerova::Sys::Mp3PcmFormat;
using Nerova::Sys::Mp3SourceFormat;

struct Sample {
    Nerova::Fixtures::Bytes data;
    Mp3FrameHeader first;
};

// Ten seconds of stereo music-like sound (noise whose spectrum moves, under
// changing chords) at 44.1 kHz, 192 kbit/s or VBR.
const Sample& sample(bool vbr)
{
    auto make = [](bool variable) {
        const auto signal = Nerova::Fixtures::musicLike(10.0, 44100, 2, 9);
        Nerova::Fixtures::Mp3Options o;
        o.bitrateKbps = 192;
        o.vbrQuality = variable ? 2 : -1;
        Sample s;
        s.data = Nerova::Fixtures::makeMp3(signal, o);
        if (!Mp3FrameHeader::parse(s.data.data(), s.first)) {
            throw std::runtime_error("no frame header");
        }
        return s;
    };
    static const Sample cbr = make(false), variable = make(true);
    return vbr ? variable : cbr;
}

void openConverter(Mp3Converter& conv, const Sample& s)
{
    const Mp3SourceFormat source = s.first.sourceFormat();
    Mp3PcmFormat pcm;
    Mp3Converter::suggestFormat(source, pcm);
    if (conv.open(source, pcm) != Mp3Converter::Ok ||
        conv.scanSource(s.data.data(), s.data.size()) != Mp3Converter::Ok) {
        throw std::runtime_error("converter refused the sample");
    }
}

// The whole data in one conversion, as the in-memory fill does.
void BM_Mp3ConverterWholeFile(benchmark::State& state)
{
    const Sample& s = sample(state.range(0) != 0);
    Mp3Converter conv;
    openConverter(conv, s);
    uint32_t size = 0;
    conv.size(static_cast<uint32_t>(s.data.size()), Mp3Converter::SizeOf::DestinationForSource, size);
    std::vector<uint8_t> pcm(size);
    for (auto _ : state) {
        Mp3Converter::Buffer b;
        b.source = s.data.data();
        b.sourceLength = static_cast<uint32_t>(s.data.size());
        b.destination = pcm.data();
        b.destinationLength = size;
        conv.convert(b, Mp3Converter::StartFlag);
        benchmark::DoNotOptimize(b.destinationUsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.data.size()));
}

// One second of data per call, as the streaming player reads.
void BM_Mp3ConverterBySecond(benchmark::State& state)
{
    const Sample& s = sample(state.range(0) != 0);
    Mp3Converter conv;
    openConverter(conv, s);
    const uint32_t second = s.first.sourceFormat().avgBytesPerSec;
    uint32_t room = 0;
    conv.size(second, Mp3Converter::SizeOf::DestinationForSource, room);
    std::vector<uint8_t> pcm(room);
    for (auto _ : state) {
        size_t position = 0;
        bool first = true;
        while (position < s.data.size()) {
            Mp3Converter::Buffer b;
            b.source = s.data.data() + position;
            b.sourceLength = static_cast<uint32_t>(std::min<size_t>(second, s.data.size() - position));
            b.destination = pcm.data();
            b.destinationLength = room;
            conv.convert(b, first ? Mp3Converter::StartFlag : Mp3Converter::BlockAlignFlag);
            position += b.sourceUsed;
            first = false;
            benchmark::DoNotOptimize(b.destinationUsed);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.data.size()));
}

// libmpg123 alone: the whole data fed at once, every frame decoded with the same
// settings (Info frame as audio, no gapless trimming, 16-bit output).
void BM_Libmpg123WholeFile(benchmark::State& state)
{
    const Sample& s = sample(state.range(0) != 0);
    mpg123_init();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::vector<uint8_t> pcm(s.data.size() * 16);
    for (auto _ : state) {
        mpg123_open_feed(mh);
        mpg123_feed(mh, s.data.data(), s.data.size());
        size_t written = 0;
        for (;;) {
            off_t number;
            unsigned char* audio;
            size_t bytes;
            const int rc = mpg123_decode_frame(mh, &number, &audio, &bytes);
            if (rc == MPG123_NEW_FORMAT) {
                continue;
            }
            if (rc != MPG123_OK) {
                break;
            }
            std::memcpy(pcm.data() + written, audio, bytes);
            written += bytes;
        }
        benchmark::DoNotOptimize(written);
    }
    mpg123_delete(mh);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.data.size()));
}

} // namespace

// Argument: 0 constant bitrate, 1 variable bitrate.
BENCHMARK(BM_Mp3ConverterWholeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3ConverterBySecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libmpg123WholeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
