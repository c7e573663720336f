// Cost of the voice engine's mixer, as real-time voices per core: the voice
// seconds mixed per second of CPU, with every voice reading one buffer (which
// then stays in the caches) and with each voice reading its own, as in a
// game playing many different sounds. The resampler's image rejection, and
// how long a parameter change waits while the mixer works.
//
// Repetitions run interleaved; besides their mean and median, "max" is the
// best repetition, the one other work on the machine disturbed least.

#include "../Support/InterleavedMain.h"
#include "../Support/LoopingVoice.h"
#include "support/AudioProbe.h"

#include <NerovaSys/Audio/AudioTestHooks.h>
#include <NerovaSys/Audio/ResamplerTable.h>
#include <NerovaSys/Audio/VoiceEngine.h>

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

struct Rig {
    std::unique_ptr<VoiceEngine> engine;
    MasteringVoice* master = nullptr;
    std::vector<SourceVoice*> voices;
    std::vector<float> out;

    Rig()
    {
        VoiceEngine::create(engine, OutputRequest{OutputKind::Offline, OutputRate, 2});
        engine->createMasteringVoice(&master);
    }
    ~Rig()
    {
        for (SourceVoice* v : voices) v->destroy();
        master->destroy();
    }
    // `count` voices looping `pcm` forever, each at its own volume and, when
    // asked, its own ratio.
    void addVoices(int count, const std::vector<int16_t>& pcm, uint32_t rate, bool ownPitch)
    {
        for (int i = 0; i < count; ++i)
            voices.push_back(Nerova::Bench::startLoopingVoice(*engine, pcm, rate, i, ownPitch));
    }
    // One voice per buffer, each looping its own data.
    void addVoices(const std::vector<std::vector<int16_t>>& buffers, uint32_t rate, bool ownPitch)
    {
        for (size_t i = 0; i < buffers.size(); ++i)
            voices.push_back(Nerova::Bench::startLoopingVoice(*engine, buffers[i], rate, int(i), ownPitch));
    }
    void render(uint32_t frames)
    {
        out.resize(size_t(frames) * 2);
        engine->renderOffline(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
};

void reportVoices(benchmark::State& state, int voices, uint32_t framesPerIteration)
{
    const double audioSeconds = double(framesPerIteration) / OutputRate;
    state.counters["realtime_voices_per_core"] =
        benchmark::Counter(voices * audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

double largest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

// Voices are swept across the sizes where the per-voice data no longer fits
// the caches: a mixer whose cost per voice stays flat shows a flat curve.
void voiceCounts(benchmark::internal::Benchmark* b)
{
    b->ArgName("voices");
    for (int voices : {64, 256, 1024, 4096}) b->Arg(voices);
    b->ComputeStatistics("max", largest);
}

// (a) Sources already at the output rate, each with its own volume: the
// samples pass through unresampled.
void BM_PassThroughVoicesPerCore(benchmark::State& state)
{
    const int voices = int(state.range(0));
    // The data outlives the rig: its voices read it until destroyed.
    const auto pcm = AudioProbe::noise16(OutputRate / 2);
    Rig rig;
    rig.addVoices(voices, pcm, OutputRate, false);
    const uint32_t frames = OutputRate / 10;
    for (auto _ : state) rig.render(frames);
    reportVoices(state, voices, frames);
}
BENCHMARK(BM_PassThroughVoicesPerCore)->Apply(voiceCounts);

// A quarter of a second of noise per voice, each buffer allocated on its own
// and starting at another point of the noise: what one quantum of all the
// voices reads is then far from the caches at the larger counts.
std::vector<std::vector<int16_t>> ownBuffers(int voices, uint32_t rate)
{
    const auto noise = AudioProbe::noise16(rate / 4);
    std::vector<std::vector<int16_t>> buffers(size_t(voices), std::vector<int16_t>(noise.size()));
    for (size_t i = 0; i < buffers.size(); ++i) {
        const size_t shift = (i * 997 * 2) % noise.size();
        std::rotate_copy(noise.begin(), noise.begin() + long(shift), noise.end(), buffers[i].begin());
    }
    return buffers;
}

// (a2) As (a), each voice reading its own data.
void BM_PassThroughOwnDataVoicesPerCore(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const auto buffers = ownBuffers(voices, OutputRate);
    Rig rig;
    rig.addVoices(buffers, OutputRate, false);
    const uint32_t frames = OutputRate / 10;
    for (auto _ : state) rig.render(frames);
    reportVoices(state, voices, frames);
}
BENCHMARK(BM_PassThroughOwnDataVoicesPerCore)->Apply(voiceCounts);

// (b) 44.1 kHz sources resampled to 48 kHz, each with its own volume and
// pitch, with the resampler's full kernel (taps:32) and, beside it, the short
// kernel it had before it was made clean to the top of the band (taps:16).
void BM_ResampledVoicesPerCore(benchmark::State& state)
{
    const bool shortKernel = state.range(0) == int(ShortResamplerTable::Taps);
    const int voices = int(state.range(1));
    const auto pcm = AudioProbe::noise16(44100 / 2);
    AudioTestHooks::setShortResampler(shortKernel);
    Rig rig;
    rig.addVoices(voices, pcm, 44100, true);
    AudioTestHooks::setShortResampler(false);
    const uint32_t frames = OutputRate / 10;
    for (auto _ : state) rig.render(frames);
    reportVoices(state, voices, frames);
}
BENCHMARK(BM_ResampledVoicesPerCore)
    ->ArgNames({"taps", "voices"})
    ->ArgsProduct({{int(ResamplerTable::Taps), int(ShortResamplerTable::Taps)}, {64, 256, 1024, 4096}})
    ->ComputeStatistics("max", largest);

// (b2) As (b) with the full kernel, each voice reading its own data.
void BM_ResampledOwnDataVoicesPerCore(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const auto buffers = ownBuffers(voices, 44100);
    Rig rig;
    rig.addVoices(buffers, 44100, true);
    const uint32_t frames = OutputRate / 10;
    for (auto _ : state) rig.render(frames);
    reportVoices(state, voices, frames);
}
BENCHMARK(BM_ResampledOwnDataVoicesPerCore)->Apply(voiceCounts);

// (c) An idle engine: no voice, or voices that are stopped or have run dry.
// Reported as the CPU share of one core that keeping it running costs.
void BM_IdleEngineCost(benchmark::State& state)
{
    const int voices = int(state.range(0));
    std::vector<int16_t> shortPcm(64 * 2, 1000);
    Rig rig;
    for (int i = 0; i < voices; ++i) {
        SourceVoice* v = nullptr;
        rig.engine->createSourceVoice(&v, PcmFormat{SampleKind::Integer, 2, 16, 44100});
        VoiceBuffer b;
        b.audioData = shortPcm.data();
        b.audioBytes = uint32_t(shortPcm.size() * 2);
        v->submitSourceBuffer(b);
        if (i % 2) v->start(); // half run dry at once, half never start
        rig.voices.push_back(v);
    }
    rig.render(OutputRate / 10);
    const uint32_t frames = OutputRate;
    for (auto _ : state) rig.render(frames);
    // CPU seconds per second of audio, as a rate: 1 / (audio seconds per CPU second).
    state.counters["audio_seconds_per_cpu_second"] =
        benchmark::Counter(double(frames) / OutputRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IdleEngineCost)->Arg(0)->Arg(64);

// (d) Image rejection: a tone at 44.1 kHz played at a ratio into 48 kHz.
// Reported in dB below the tone's level at the input: the strongest
// component other than the tone itself (an image or alias), and the tone's
// own level as heard (0 in the passband, far below 0 once the ratio moves it
// above the output's Nyquist frequency).
void BM_ResamplerStrongestImage(benchmark::State& state)
{
    const double hz = double(state.range(0));
    const float ratio = float(state.range(1)) / 100.0f;
    double spurDb = 0.0, levelDb = 0.0;
    for (auto _ : state) {
        std::vector<float> tone(44100 * 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
        Rig rig;
        SourceVoice* v = nullptr;
        rig.engine->createSourceVoice(&v, PcmFormat{SampleKind::Float, 1, 32, 44100});
        VoiceBuffer b;
        b.audioData = tone.data();
        b.audioBytes = uint32_t(tone.size() * 4);
        v->submitSourceBuffer(b);
        v->setFrequencyRatio(ratio);
        v->start();
        rig.voices.push_back(v);
        rig.render(4096);
        rig.render(16384);
        const auto heard = AudioProbe::channel(rig.out, 2, 0);
        levelDb = 20.0 * std::log10(AudioProbe::rms(heard) / (0.5 / std::sqrt(2.0)) + 1e-30);
        spurDb = hz * ratio < 24000.0 ? AudioProbe::strongestSpurDb(heard, OutputRate, hz * ratio) + levelDb
                                      : levelDb;
    }
    state.counters["strongest_image_db"] = spurDb;
    state.counters["tone_level_db"] = levelDb;
}
BENCHMARK(BM_ResamplerStrongestImage)
    ->ArgNames({"hz", "ratio_percent"})
    ->ArgsProduct({{1000, 10000, 15000, 19000}, {50, 92, 109, 150, 200}})
    ->Iterations(1)
    ->Repetitions(1); // a measure of the sound, the same every run

// (e) How long a host thread's parameter change takes while the mixer is
// busy: 1,000 voices mix on another thread as fast as it can render, and a
// voice's volume is set over and over. Reported as the median and the worst
// call, in microseconds.
void BM_SetterLatencyWhileMixing(benchmark::State& state)
{
    const auto pcm = AudioProbe::noise16(44100 / 2);
    Rig rig;
    rig.addVoices(1000, pcm, 44100, true);
    std::atomic<bool> mixing{true};
    std::thread mixer([&] {
        std::vector<float> block(size_t(OutputRate / 100) * 2);
        while (mixing.load(std::memory_order_relaxed))
            rig.engine->renderOffline(block.data(), OutputRate / 100);
    });
    SourceVoice* voice = rig.voices[rig.voices.size() / 2];
    std::vector<double> latencies;
    float volume = 0.5f;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        voice->setVolume(volume);
        const auto end = std::chrono::steady_clock::now();
        latencies.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
        volume = 1.0f - volume;
        // A host sets parameters now and then, not in a tight loop.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    mixing = false;
    mixer.join();
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["worst_us"] = latencies.back();
}
BENCHMARK(BM_SetterLatencyWhileMixing)->Iterations(2000)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
