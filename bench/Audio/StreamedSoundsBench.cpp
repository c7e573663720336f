// How many looping streamed Ogg sounds the engine keeps up with: N sounds of
// one second each (a loop that the player keeps in memory once it has played
// it) or of two and a half seconds (a loop longer than a buffer, decoded at
// every pass), made from memory (the path of NRSound_CreateMem) and all
// playing, with the polling pass and its 10 ms of output rendered back to
// back on the offline output. The refills' reads are decoded ahead on the
// device's decode pool, whose threads (decode_threads) share the work: the
// cost is the CPU time of the whole process, all its threads, per second of
// audio (cpu_seconds_per_audio_second; below 1 one core keeps up), and its
// inverse, the real-time factor one core gives (realtime_factor_per_core).
// The wall-time real-time factor (realtime_factor_wall) is what this machine,
// with all its cores free, gives. slowest_pass_ms is how long the slowest
// polling pass took (what a refill makes the polling thread wait).
#include "Support/InterleavedMain.h"
#include "support/AudioFixtures.h"

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/AudioManagerTestHooks.h>
#include <Nerova/Audio/Sound.h>
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/IO/MemoryStream.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

using namespace Nerova;

constexpr std::uint32_t Rate = 48000;
constexpr std::uint32_t PassFrames = Rate / 100;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

const Fixtures::Bytes& oggOf(std::int64_t tenthsOfSeconds)
{
    static const Fixtures::Bytes second =
        Fixtures::makeOgg(Fixtures::musicLike(1.0, 44100, 2, 5), {.quality = 0.5f});
    static const Fixtures::Bytes longer =
        Fixtures::makeOgg(Fixtures::musicLike(2.5, 44100, 2, 5), {.quality = 0.5f});
    return tenthsOfSeconds <= 10 ? second : longer;
}

void BM_LoopingStreamedOggsRealTimeFactor(benchmark::State& state)
{
    Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Offline, Rate, 2});
    auto* files = new FileManager();
    AudioManagerSettings settings;
    settings.fileManager = files;
    AudioManagerImpl* manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
    std::vector<Sound*> sounds;
    const Fixtures::Bytes& file = oggOf(state.range(1));
    for (int i = 0; i < state.range(0); ++i) {
        auto* source = new MemoryStream(file.data(), file.size(), true);
        Sound* sound = Sound::createFromStream(source, false);
        source->release();
        sound->setPlayingMode(SoundPlayingMode::Streaming);
        sound->setLoopEnabled(true);
        sound->play();
        sounds.push_back(sound);
    }
    std::vector<float> block(PassFrames * 2);
    // The first buffers are decoded by play itself; the run starts after.
    AudioManagerTestHooks::runPollingPass(manager, 0.01f);
    double wall = 0;
    double cpu = 0;
    double slowestPass = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = processCpuSeconds();
        // Three seconds of output: every sound refills three times.
        for (int pass = 0; pass < 300; ++pass) {
            const auto passBegin = std::chrono::steady_clock::now();
            AudioManagerTestHooks::runPollingPass(manager, 0.01f);
            slowestPass = std::max(slowestPass,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - passBegin).count());
            AudioManagerTestHooks::renderOffline(manager, block.data(), PassFrames);
            frames += PassFrames;
        }
        cpu += processCpuSeconds() - cpuBegin;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    const double audioSeconds = double(frames) / Rate;
    state.counters["cpu_seconds_per_audio_second"] = cpu / audioSeconds;
    state.counters["realtime_factor_per_core"] = audioSeconds / cpu;
    state.counters["realtime_factor_wall"] = audioSeconds / wall;
    state.counters["slowest_pass_ms"] = slowestPass * 1000.0;
    state.counters["decode_threads"] = double(manager->getXAudio2Device()->getDecodePool().getThreadCount());
    for (Sound* sound : sounds) {
        sound->release();
    }
    manager->finalize();
    manager->release();
    files->release();
    Sys::AudioTestHooks::clearOutputPreference();
}
BENCHMARK(BM_LoopingStreamedOggsRealTimeFactor)
    ->ArgNames({"sounds", "tenths_of_seconds"})
    ->ArgsProduct({{250, 500, 1000}, {10, 25}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv, 3); }
