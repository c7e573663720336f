// The engine's MIDI side: the decoder's walk and fill of a large file and of
// one of 49,000 tracks, making a player with its own synthesizer (what a
// MIDI sound costs when it starts), and a player rendering a dense tune, or
// looping a piece of two ticks at a tempo of one microsecond, through the
// voice engine's offline output (what a playing MIDI sound costs, as a
// real-time factor).
#include "Support/InterleavedMain.h"
#include <support/AudioFixtures.h>
#include <support/GmPieces.h>

#include <Nerova/Audio/DirectMusic/DirectMusicAudioDevice.h>
#include <Nerova/Audio/DirectMusic/DirectMusicAudioPlayer.h>
#include <Nerova/Audio/MidiDecoder.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/MemoryStream.h>

#include <NerovaSys/Audio/VoiceEngine.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace Nerova;

// A dense tune: 16 channels of notes and volume changes, `bars` bars long.
std::vector<uint8_t> denseTune(int bars)
{
    Fixtures::MidiFileWriter midi(480);
    for (uint8_t channel = 0; channel < 16; ++channel) {
        const size_t t = midi.addTrack();
        midi.programChange(t, 0, channel, channel * 7).controlChange(t, 0, channel, 7, 90);
        for (int n = 0; n < bars * 8; ++n) {
            midi.noteOn(t, n == 0 ? 0 : 10, channel, uint8_t(48 + (n * 5 + channel) % 36), 100);
            midi.noteOff(t, 230, channel, uint8_t(48 + (n * 5 + channel) % 36));
            if (n % 4 == 0) {
                midi.controlChange(t, 0, channel, 7, uint8_t(60 + n % 60));
            }
        }
    }
    return midi.bytes();
}

RefPtr<MidiDecoder> filledDecoder(const std::vector<uint8_t>& file)
{
    RefPtr<MidiDecoder> decoder(new (MemoryFlag::Engine) MidiDecoder);
    RefPtr<Stream> stream(new (MemoryFlag::Engine) MemoryStream(file.data(), file.size(), false));
    decoder->attachStream(stream.get());
    decoder->fillOnMemoryBuffer();
    return decoder;
}

void BM_MidiDecoderAttachAndFill(benchmark::State& state)
{
    const auto file = denseTune(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(filledDecoder(file).get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_MidiDecoderAttachAndFill)->Arg(8)->Arg(256);

void BM_MidiDecoderAttachAndFillOfFortyNineThousandTracks(benchmark::State& state)
{
    const auto file = Test::DegenerateMidi::manyTracks(49000, 20000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(filledDecoder(file).get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_MidiDecoderAttachAndFillOfFortyNineThousandTracks)->Unit(benchmark::kMillisecond);

void BM_MidiPlayerCreateAndPlay(benchmark::State& state)
{
    std::unique_ptr<Sys::VoiceEngine> engine;
    Sys::VoiceEngine::create(engine, Sys::OutputRequest{Sys::OutputKind::Offline, 48000, 2});
    Sys::MasteringVoice* master = nullptr;
    engine->createMasteringVoice(&master);
    int window = 0;
    {
        RefPtr<DirectMusicAudioDevice> device(new (MemoryFlag::Engine) DirectMusicAudioDevice());
        device->initialize(1, &window, 0.75f, engine.get());
        const auto decoder = filledDecoder(denseTune(8));
        for (auto _ : state) {
            RefPtr<DirectMusicAudioPlayer> player(
                new (MemoryFlag::Engine) DirectMusicAudioPlayer(device.get()));
            player->initializeDecoder(decoder.get(), false);
            player->play();
            benchmark::DoNotOptimize(player->getTotalLength());
        }
    }
    master->destroy();
}
BENCHMARK(BM_MidiPlayerCreateAndPlay)->Unit(benchmark::kMillisecond);

// A MIDI player looping `file`, rendered through the offline output in 10 ms
// quanta for ten seconds per iteration, with the player polled after each:
// sequencing, the synthesizer and the mix of its voice.
void renderLoopingPlayer(benchmark::State& state, const std::vector<uint8_t>& file, bool needsSound)
{
    constexpr std::uint32_t Rate = 48000;
    constexpr std::uint32_t Quantum = Rate / 100;
    constexpr std::uint32_t Quanta = 1000; // ten seconds
    std::unique_ptr<Sys::VoiceEngine> engine;
    Sys::VoiceEngine::create(engine, Sys::OutputRequest{Sys::OutputKind::Offline, Rate, 2});
    Sys::MasteringVoice* master = nullptr;
    engine->createMasteringVoice(&master);
    int window = 0;
    double peak = 0;
    {
        RefPtr<DirectMusicAudioDevice> device(new (MemoryFlag::Engine) DirectMusicAudioDevice());
        device->initialize(1, &window, 0.75f, engine.get());
        const auto decoder = filledDecoder(file);
        RefPtr<DirectMusicAudioPlayer> player(new (MemoryFlag::Engine) DirectMusicAudioPlayer(device.get()));
        player->initializeDecoder(decoder.get(), false);
        player->setLoopEnabled(true);
        std::vector<float> out(Quantum * 2);
        for (auto _ : state) {
            state.PauseTiming();
            player->play();
            device->update();
            state.ResumeTiming();
            for (std::uint32_t q = 0; q < Quanta; ++q) {
                engine->renderOffline(out.data(), Quantum);
                player->polling();
                peak = std::max(peak, double(std::fabs(out[0])));
            }
        }
        state.counters["realtime_factor"] = benchmark::Counter(
            double(Quanta) * Quantum / Rate * double(state.iterations()), benchmark::Counter::kIsRate);
        if (needsSound && peak == 0) {
            state.SkipWithError("the tune rendered silence");
        }
    }
    master->destroy();
}

// Eight bars of the dense tune (sixteen channels).
void BM_MidiPlayerRendersTune(benchmark::State& state) { renderLoopingPlayer(state, denseTune(8), true); }
BENCHMARK(BM_MidiPlayerRendersTune)->Unit(benchmark::kMillisecond);

// Two ticks at one microsecond per quarter: a loop far shorter than a frame.
void BM_MidiPlayerLoopsTwoTicksAtTempoOne(benchmark::State& state)
{
    renderLoopingPlayer(state, Test::DegenerateMidi::shortPiece(1, 2), false);
}
BENCHMARK(BM_MidiPlayerLoopsTwoTicksAtTempoOne)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv, 3); }
