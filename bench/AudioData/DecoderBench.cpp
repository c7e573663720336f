// Decode throughput of the WAVE, Ogg Vorbis and MP3 decoders against the same
// data decoded by the underlying library directly (a plain copy of the data
// chunk for WAVE). Each pair decodes the same 10-second stereo file of
// music-like sound (noise whose spectrum moves, under changing chords) from
// memory, attach included: our decoders the way a streaming player reads,
// one second of PCM per call. Ogg at vorbisenc quality 5, MP3 at 192 kbit/s.
// The repetitions of all cases run interleaved, so the pairs' times compare.
#include "Support/InterleavedMain.h"
#include "support/LibraryPeers.h"
#include "support/AudioFixtures.h"

#include <Nerova/Audio/Mp3Decoder.h>
#include <Nerova/Audio/OggDecoder.h>
#include <Nerova/Audio/WaveDecoder.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/MemoryStream.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace Nerova;
using Fixtures::Bytes;

const Fixtures::Signal& music()
{
    static const Fixtures::Signal signal = Fixtures::musicLike(10.0, 44100, 2, 11);
    return signal;
}

const Bytes& waveFile()
{
    static const Bytes file = Fixtures::makeWave(music());
    return file;
}

const Bytes& oggFile()
{
    static const Bytes file = Fixtures::makeOgg(music(), {.quality = 0.5f});
    return file;
}

const Bytes& mp3File()
{
    static const Bytes file = Fixtures::makeMp3(music(), {.bitrateKbps = 192, .id3v2 = true});
    return file;
}

// Our decoder: attach, then streaming reads of one second of PCM each.
template <typename D>
void decodeWithEngine(benchmark::State& state, const Bytes& file)
{
    uint64_t bytes = 0;
    for (auto _ : state) {
        RefPtr<Stream> stream(new (MemoryFlag::Engine) MemoryStream(file.data(), file.size(), false));
        RefPtr<D> decoder(new (MemoryFlag::Engine) D);
        decoder->attachStream(stream.get());
        std::vector<uint8_t> buffer(decoder->getBytesPerSecond());
        uint32_t position = 0;
        while (position < decoder->getSourceDataSize()) {
            uint32_t used = 0, written = 0;
            decoder->readPcm(position, buffer.data(), uint32_t(buffer.size()), &used, &written);
            if (used == 0) {
                break;
            }
            position += used;
            bytes += written;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_WaveDecoderReadsBySecond(benchmark::State& state)
{
    decodeWithEngine<WaveDecoder>(state, waveFile());
}
void BM_OggDecoderReadsBySecond(benchmark::State& state) { decodeWithEngine<OggDecoder>(state, oggFile()); }
void BM_Mp3DecoderReadsBySecond(benchmark::State& state) { decodeWithEngine<Mp3Decoder>(state, mp3File()); }

void BM_WaveDataChunkCopy(benchmark::State& state)
{
    const Bytes& file = waveFile();
    uint64_t bytes = 0;
    for (auto _ : state) {
        const size_t header = *Fixtures::findChunk(file, "data");
        const uint8_t* data = file.data() + header + 8;
        uint32_t size = 0;
        std::memcpy(&size, file.data() + header + 4, 4);
        std::vector<uint8_t> buffer(44100 * 4);
        for (uint32_t position = 0; position < size;) {
            const uint32_t n = std::min<uint32_t>(uint32_t(buffer.size()), size - position);
            std::memcpy(buffer.data(), data + position, n);
            position += n;
            bytes += n;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_VorbisfileDecodesFile(benchmark::State& state)
{
    const Bytes& ogg = oggFile();
    uint64_t bytes = 0;
    for (auto _ : state) {
        Peers::MemoryCursor cursor{&ogg};
        OggVorbis_File file;
        ov_open_callbacks(&cursor, &file, nullptr, 0, Peers::MemoryCursor::callbacks());
        std::vector<char> buffer(44100 * 4);
        for (;;) {
            size_t placed = 0;
            int section = 0;
            long got = 1;
            while (placed < buffer.size() &&
                (got = ov_read(&file, buffer.data() + placed,
                     int(std::min<size_t>(4096, buffer.size() - placed)), 0, 2, 1, &section)) > 0) {
                placed += size_t(got);
            }
            bytes += placed;
            if (got <= 0) {
                break;
            }
        }
        ov_clear(&file);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_Libmpg123DecodesFile(benchmark::State& state)
{
    const Bytes& file = mp3File();
    uint64_t bytes = 0;
    for (auto _ : state) {
        mpg123_handle* mh = Peers::openMpg123Feed(44100, 2);
        mpg123_feed(mh, file.data(), file.size());
        std::vector<uint8_t> buffer(44100 * 4);
        for (;;) {
            off_t number = 0;
            unsigned char* audio = nullptr;
            size_t got = 0;
            const int rc = mpg123_decode_frame(mh, &number, &audio, &got);
            if (rc == MPG123_NEW_FORMAT) {
                continue;
            }
            if (rc != MPG123_OK) {
                break;
            }
            // The copy a player's buffer would take.
            std::memcpy(buffer.data(), audio, std::min(got, buffer.size()));
            bytes += got;
        }
        mpg123_delete(mh);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

BENCHMARK(BM_WaveDataChunkCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveDecoderReadsBySecond)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VorbisfileDecodesFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggDecoderReadsBySecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libmpg123DecodesFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3DecoderReadsBySecond)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The fixtures are encoded before any case runs, so that no case pays
    // for them.
    waveFile();
    oggFile();
    mp3File();
    return Nerova::Bench::runInterleaved(argc, argv);
}
