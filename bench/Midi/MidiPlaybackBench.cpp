// The engine's MIDI side: the decoder's walk and fill of a large file, and
// making a player with its own synthesizer (what a MIDI sound costs when it
// starts).
#include <support/AudioFixtures.h>

#include <Nerova/Audio/DirectMusic/DirectMusicAudioDevice.h>
#include <Nerova/Audio/DirectMusic/DirectMusicAudioPlayer.h>
#include <Nerova/Audio/MidiDecoder.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/MemoryStream.h>

#include <NerovaSys/Audio/VoiceEngine.h>

#include <benchmark/benchmark.h>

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

void DecoderAttachAndFill(benchmark::State& state)
{
    const auto file = denseTune(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(filledDecoder(file).get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(DecoderAttachAndFill)->Arg(8)->Arg(256);

void PlayerCreation(benchmark::State& state)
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
            RefPtr<DirectMusicAudioPlayer> player(new (MemoryFlag::Engine) DirectMusicAudioPlayer(device.get()));
            player->initializeDecoder(decoder.get(), false);
            player->play();
            benchmark::DoNotOptimize(player->getTotalLength());
        }
    }
    master->destroy();
}
BENCHMARK(PlayerCreation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
