// How long a host thread's voice calls take while the mixer is busy: 1,000
// voices mix on another thread at a device's pace, eight of them MIDI
// synthesizers (a synthetic generator of comparable cost when no SoundFont is
// installed), and a voice is set, started and stopped, or asked its state
// over and over. Reported as the median and the worst call, in microseconds,
// for a source voice and for a MIDI voice.
//
// Then the host's own play and stop, through the C interface, of a short
// sound while 1,000 looping sounds play on the application's output (the
// device, or the null output at its pace) with its polling thread running:
// these make and destroy the sound's voice.

#include "../Support/LoopingVoice.h"
#include "support/AudioFixtures.h"
#include "support/AudioProbe.h"
#include "support/GmPieces.h"

#include <NerovaSys/Audio/VoiceEngine.h>
#include <NerovaSys/Midi/MidiPerformance.h>
#include <NerovaSys/Midi/MidiSegment.h>

#include <NerovaC.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace Nerova::Sys;

namespace {

constexpr uint32_t OutputRate = 48000;
constexpr int Voices = 1000;
constexpr int MidiVoices = 8;

// Stands in for a synthesizer when there is no SoundFont: a bank of
// oscillators summed per frame, about the cost of a busy piece.
class OscillatorBank final : public VoiceGenerator {
public:
    void generate(float* interleaved, uint32_t frames) override
    {
        for (uint32_t i = 0; i < frames; ++i) {
            double sum = 0.0;
            for (int k = 0; k < Oscillators; ++k) sum += std::sin(m_phase * (k + 1) * 0.01);
            m_phase += 1.0;
            interleaved[2 * i] = interleaved[2 * i + 1] = float(sum / Oscillators);
        }
    }

private:
    static constexpr int Oscillators = 48;
    double m_phase = 0.0;
};

struct MixingRig {
    std::unique_ptr<VoiceEngine> engine;
    MasteringVoice* master = nullptr;
    std::vector<int16_t> pcm = AudioProbe::noise16(44100 / 2);
    std::unique_ptr<MidiSegment> piece;
    std::vector<std::unique_ptr<VoiceGenerator>> generators;
    std::vector<SourceVoice*> sources;
    std::vector<GeneratorVoice*> midi;
    bool synthesized = false;

    MixingRig()
    {
        VoiceEngine::create(engine, OutputRequest{OutputKind::Offline, OutputRate, 2});
        engine->createMasteringVoice(&master);
        const std::vector<uint8_t> bytes = Nerova::Test::moderatelyLoudPiece(8);
        MidiSegment::load(bytes.data(), bytes.size(), piece);
        piece->setRepeats(MidiPlaySettings::RepeatForever);
        for (int i = 0; i < MidiVoices; ++i) {
            std::unique_ptr<MidiPerformance> performance;
            if (audioSucceeded(MidiPerformance::create(OutputRate, performance))) {
                performance->play(*piece);
                generators.push_back(std::move(performance));
                synthesized = true;
            } else {
                generators.push_back(std::make_unique<OscillatorBank>());
            }
            GeneratorVoice* v = nullptr;
            engine->createGeneratorVoice(&v, *generators.back(), 2, OutputRate);
            v->setVolume(0.3f);
            v->start();
            midi.push_back(v);
        }
        // Half the sounds at the output's rate, half resampled at their own
        // pitch.
        for (int i = 0; i < Voices - MidiVoices; ++i) {
            const bool resampled = i % 2 != 0;
            sources.push_back(Nerova::Bench::startLoopingVoice(
                *engine, pcm, resampled ? 44100u : OutputRate, i, resampled));
        }
    }
    ~MixingRig()
    {
        for (SourceVoice* v : sources) v->destroy();
        for (GeneratorVoice* v : midi) v->destroy();
        master->destroy();
    }
};

// The voice's calls, and for comparison the MIDI performance's own volume,
// which the synthesizer's lock orders with its rendering.
enum class HostCall { SetVolume, StartStop, GetState, PerformanceVolume };

// range(0): the call (HostCall); range(1): 0 on a source voice, 1 on a MIDI
// voice.
void BM_HostCallLatencyWhileMixingMidi(benchmark::State& state)
{
    const auto call = HostCall(state.range(0));
    const bool onMidi = state.range(1) != 0;
    MixingRig rig;
    if (call == HostCall::PerformanceVolume && !rig.synthesized) {
        state.SkipWithError("no SoundFont");
        return;
    }
    auto* performance = dynamic_cast<MidiPerformance*>(rig.generators[MidiVoices / 2].get());
    // The mixer runs as a device pulls it: a 10 ms quantum every 10 ms, at
    // once when it has fallen behind.
    std::atomic<bool> mixing{true};
    std::atomic<double> mixSeconds{0.0};
    std::atomic<int> quanta{0};
    std::thread mixer([&] {
        using Clock = std::chrono::steady_clock;
        std::vector<float> block(size_t(OutputRate / 100) * 2);
        auto due = Clock::now();
        while (mixing.load(std::memory_order_relaxed)) {
            const auto begin = Clock::now();
            rig.engine->renderOffline(block.data(), OutputRate / 100);
            mixSeconds = mixSeconds + std::chrono::duration<double>(Clock::now() - begin).count();
            ++quanta;
            due += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(due);
        }
    });
    Voice* voice = onMidi ? static_cast<Voice*>(rig.midi[MidiVoices / 2])
                          : static_cast<Voice*>(rig.sources[rig.sources.size() / 2]);
    std::vector<double> latencies;
    float volume = 0.25f;
    bool running = true;
    VoiceState voiceState;
    uint32_t seed = 1;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        switch (call) {
        case HostCall::SetVolume:
            voice->setVolume(volume);
            volume = 1.0f - volume;
            break;
        case HostCall::StartStop:
            if (running)
                voice->stop();
            else
                voice->start();
            running = !running;
            break;
        case HostCall::GetState:
            voice->getState(voiceState);
            break;
        case HostCall::PerformanceVolume:
            performance->setMasterVolume(volume > 0.5f ? 0 : -300);
            volume = 1.0f - volume;
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(voiceState);
        latencies.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
        // A host calls now and then, at no fixed point of the quantum.
        seed = seed * 1664525u + 1013904223u;
        std::this_thread::sleep_for(std::chrono::microseconds(200 + seed % 9800));
    }
    mixing = false;
    mixer.join();
    std::sort(latencies.begin(), latencies.end());
    double total = 0.0;
    for (double l : latencies) total += l;
    state.counters["mean_us"] = total / double(latencies.size());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["worst_us"] = latencies.back();
    state.counters["mix_ms_per_quantum"] = mixSeconds / std::max(1, quanta.load()) * 1000.0;
    state.counters["fluidsynth"] = rig.synthesized ? 1 : 0;
}
BENCHMARK(BM_HostCallLatencyWhileMixingMidi)
    ->ArgNames({"call", "on_midi"})
    ->ArgsProduct({{int(HostCall::SetVolume), int(HostCall::StartStop), int(HostCall::GetState)}, {0, 1}})
    ->Args({int(HostCall::PerformanceVolume), 1})
    ->Iterations(500)
    ->UseRealTime();

double percentile(const std::vector<double>& sorted, double fraction)
{
    return sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
}

// Waits until a sound made from memory has its data (it may load in the
// background).
bool awaitLoaded(NRHandle sound)
{
    int rate = 0;
    for (int i = 0; i < 5000 && NRSound_GetSamplingRate(sound, &rate) != NR_OK; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return rate > 0;
}

// NRSound_Play and NRSound_Stop of one sound, timed from the host's side,
// while 1,000 other sounds loop: half at the output's rate, half resampled.
// Reported per call as the median, the 99th percentile and the worst, in
// microseconds.
void BM_HostPlayStopWhileMixing(benchmark::State& state)
{
    using namespace Nerova::Fixtures;
    if (NRApplication_InitializeAudio() != NR_OK) {
        state.SkipWithError("no audio");
        return;
    }
    const Bytes atOutputRate = makeWave(musicLike(0.5, OutputRate, 2, 3));
    const Bytes resampled = makeWave(musicLike(0.5, 44100, 2, 4));
    const Bytes effect = makeWave(musicLike(0.2, 44100, 2, 5));
    std::vector<NRHandle> playing;
    for (int i = 0; i < Voices; ++i) {
        const Bytes& data = i % 2 ? resampled : atOutputRate;
        NRHandle sound = 0;
        if (NRSound_CreateMem(data.data(), int(data.size()), &sound) != NR_OK || !awaitLoaded(sound)) {
            state.SkipWithError("no sound could be made");
            return;
        }
        NRSound_SetLoopEnabled(sound, 1);
        NRSound_SetVolume(sound, 0.05f);
        NRSound_Play(sound);
        playing.push_back(sound);
    }
    NRHandle measured = 0;
    if (NRSound_CreateMem(effect.data(), int(effect.size()), &measured) != NR_OK || !awaitLoaded(measured)) {
        state.SkipWithError("no sound could be made");
        return;
    }
    std::vector<double> plays, stops;
    uint32_t seed = 7;
    auto pause = [&] {
        // A host calls at no fixed point of the quantum.
        seed = seed * 1664525u + 1013904223u;
        std::this_thread::sleep_for(std::chrono::microseconds(200 + seed % 9800));
    };
    auto timed = [](std::vector<double>& into, NRResult (*call)(NRHandle), NRHandle sound) {
        const auto begin = std::chrono::steady_clock::now();
        call(sound);
        const auto end = std::chrono::steady_clock::now();
        into.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    };
    for (auto _ : state) {
        timed(plays, NRSound_Play, measured);
        pause();
        timed(stops, NRSound_Stop, measured);
        pause();
    }
    NRObject_Release(measured);
    for (NRHandle sound : playing) NRObject_Release(sound);
    NRApplication_Terminate();
    for (auto* calls : {&plays, &stops}) std::sort(calls->begin(), calls->end());
    state.counters["play_median_us"] = percentile(plays, 0.5);
    state.counters["play_p99_us"] = percentile(plays, 0.99);
    state.counters["play_worst_us"] = plays.back();
    state.counters["stop_median_us"] = percentile(stops, 0.5);
    state.counters["stop_p99_us"] = percentile(stops, 0.99);
    state.counters["stop_worst_us"] = stops.back();
}
BENCHMARK(BM_HostPlayStopWhileMixing)->Iterations(500)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
