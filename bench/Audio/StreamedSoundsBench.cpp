// How many looping streamed Ogg sounds the engine keeps up with: N sounds of
// one second each, made from memory (the path of NRSound_CreateMem) and all
// playing, with the polling pass and its 10 ms of output rendered back to
// back on the offline output. The refills' reads are decoded ahead on the
// device's decode pool, whose threads (decode_threads) share the work: the
// cost is the CPU time of the whole process, all its threads, per second of
// audio (cpu_seconds_per_audio_second; below 1 one core keeps up), and its
// inverse, the real-time factor one core gives (realtime_factor_per_core).
// The wall-time real-time factor (realtime_factor_wall) is what this machine,
// with all its cores free, gives.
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

const Fixtures::Bytes& oggSecond()
{
    static const Fixtures::Bytes file =
        Fixtures::makeOgg(Fixtures::musicLike(1.0, 44100, 2, 5), {.quality = 0.5f});
    return file;
}

void BM_LoopingStreamedOggsRealTimeFactor(benchmark::State& state)
{
    Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Offline, Rate, 2});
    auto* files = new FileManager();
    AudioManagerSettings settings;
    settings.fileManager = files;
    AudioManagerImpl* manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
    std::vector<Sound*> sounds;
    for (int i = 0; i < state.range(0); ++i) {
        auto* source = new MemoryStream(oggSecond().data(), oggSecond().size(), true);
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
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = processCpuSeconds();
        // Three seconds of output: every sound refills three times.
        for (int pass = 0; pass < 300; ++pass) {
            AudioManagerTestHooks::runPollingPass(manager, 0.01f);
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
    ->ArgName("sounds")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv, 3); }
