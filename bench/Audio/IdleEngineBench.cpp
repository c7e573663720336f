// What an engine that has started audio and plays nothing costs: the CPU
// time of the whole process per second of wall time, on the null output.
// Next to it, a loop of our own doing the output's share of the work (a
// block of silence every 10 ms, woken when the block is due): the floor
// any idle engine on this output pays. Each run has a process of its own:
// what one case leaves running would count in the other's CPU time.
#include "Support/IsolatedMain.h"

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/IO/FileManager.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace Nerova;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t Rate = 48000;
constexpr std::uint32_t Block = Rate / 100;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One iteration is a second of wall time with the benchmark's own thread
// asleep; the counter is the process's CPU time in it, in percent of a core.
template <typename Idle>
void measureIdle(benchmark::State& state, Idle& idle)
{
    // The engine settles first (its first passes, the load of nothing).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += processCpuSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(Clock::now() - wallBefore).count();
    }
    benchmark::DoNotOptimize(idle);
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
}

void BM_IdleEngineOnNullOutput(benchmark::State& state)
{
    Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Null, Rate, 2});
    auto* files = new FileManager();
    AudioManagerSettings settings;
    settings.fileManager = files;
    AudioManagerImpl* manager = AudioManagerImpl::create(settings);
    measureIdle(state, manager);
    manager->finalize();
    manager->release();
    files->release();
    Sys::AudioTestHooks::clearOutputPreference();
}
BENCHMARK(BM_IdleEngineOnNullOutput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The null output's work alone: a thread that sleeps until the next 10 ms
// block is due and fills it with silence.
void BM_SilentBlockLoop(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread output([&] {
        std::vector<float> block(Block * 2);
        const auto base = Clock::now();
        std::uint64_t done = 0;
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            std::memset(block.data(), 0, block.size() * sizeof(float));
            benchmark::DoNotOptimize(block.data());
            done += Block;
            wake.wait_until(
                lock, base + std::chrono::nanoseconds(done * 1000000000u / Rate), [&] { return stopping; });
        }
    });
    measureIdle(state, output);
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    output.join();
}
BENCHMARK(BM_SilentBlockLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return Nerova::Bench::runIsolated(argc, argv, {"BM_IdleEngineOnNullOutput", "BM_SilentBlockLoop"}, 4);
}
