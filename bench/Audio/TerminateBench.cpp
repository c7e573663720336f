// The application's teardown (what NRApplication_Terminate does: the
// application released, its audio manager finalised) right after a host
// played N sound effects, N = 10,000, 100,000 and 400,000, one after the
// other as fast as it can, each a 0.15 s WAVE, from a path (one file, the
// stream cache shares its data), from memory (each its own copy, as
// NRGameAudio_PlaySEMem makes) or, for 10,000, each from a file of its own
// (a queue of loads, and a descriptor held by every effect alive), on the
// null output (a machine without a sound card, mixing at real-time pace) or
// on the offline output (nothing mixes: every effect is still waiting to be
// heard).
//
// Reported: terminate_ms, the teardown as the host waits for it; freed_ms,
// until everything is freed (past 16,384 Sounds the freeing runs on the
// teardown thread after terminate has returned); play_us, the mean PlaySE
// call; kb_per_se, the heap in use per effect once all are played. The source
// argument is 0 path, 1 memory, 2 files; the output argument is the
// OutputKind (2 null, 3 offline).
#include "Support/InterleavedMain.h"
#include "support/AudioFixtures.h"

#include <Nerova/ApplicationImpl.h>
#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/GameAudio.h>
#include <Nerova/Audio/Sound.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/MemoryStream.h>
#include <Nerova/Threading/TeardownThread.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <malloc.h>
#include <unistd.h>

namespace {

using namespace Nerova;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin)
{
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The heap in use, every arena and mapped block, in kilobytes: unlike the
// resident size it does not count memory a case before this one freed.
double heapInUseKb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// The effect, written once into a directory of its own; the benchmark runs
// there, so the application's log goes there too.
struct Effect {
    Effect()
    {
        char pattern[] = "/tmp/nerova-terminate-XXXXXX";
        directory = mkdtemp(pattern);
        wave = Fixtures::makeWave(Fixtures::sine(880, 0.15, 22050, 1));
        const std::string file = directory + "/se.wav";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
        path.assign(file.begin(), file.end());
        std::filesystem::current_path(directory);
    }
    ~Effect() { std::filesystem::remove_all(directory); }
    // The first `count` of the files of their own, written when first asked.
    const std::vector<std::basic_string<TChar>>& files(size_t count) const
    {
        while (ownFiles.size() < count) {
            const std::string file = directory + "/own" + std::to_string(ownFiles.size()) + ".wav";
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
            ownFiles.emplace_back(file.begin(), file.end());
        }
        return ownFiles;
    }
    std::string directory;
    Fixtures::Bytes wave;
    std::basic_string<TChar> path;
    mutable std::vector<std::basic_string<TChar>> ownFiles;
};

const Effect& effect()
{
    static const Effect made;
    return made;
}

enum class Source { Path, Memory, Files };

void BM_TerminateAfterEffects(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Source source = static_cast<Source>(state.range(1));
    const auto output = static_cast<Sys::OutputKind>(state.range(2));
    const Effect& made = effect();
    const auto& files = made.files(source == Source::Files ? static_cast<size_t>(count) : 0);
    double terminate = 0;
    double freed = 0;
    double play = 0;
    double grown = 0;
    for (auto _ : state) {
        Sys::AudioTestHooks::setOutputPreference({output, 48000, 2});
        ApplicationImpl* application = ApplicationImpl::create(ApplicationSettings());
        application->initializeAudioManager();
        GameAudio* gameAudio = application->getAudioManager()->getGameAudio();
        const double before = heapInUseKb();
        const auto begin = Clock::now();
        for (int i = 0; i < count; ++i) {
            if (source == Source::Path) {
                gameAudio->playSE(made.path.c_str(), 1.0f, 1.0f);
            } else if (source == Source::Files) {
                try {
                    gameAudio->playSE(files[static_cast<size_t>(i)].c_str(), 1.0f, 1.0f);
                } catch (const IOException&) {
                    // No descriptor left: the effects alive hold them all.
                }
            } else {
                // As the C interface does it: the block is the host's.
                RefPtr<MemoryStream> stream(new MemoryStream(made.wave.data(), made.wave.size(), false));
                RefPtr<Sound> sound(Sound::createFromStream(stream.get(), false));
                gameAudio->playSEFromSound(sound.get(), 1.0f, 1.0f);
            }
        }
        play += secondsSince(begin);
        grown += heapInUseKb() - before;
        const auto end = Clock::now();
        application->release();
        terminate += secondsSince(end);
        Threading::TeardownThread::wait();
        freed += secondsSince(end);
        Sys::AudioTestHooks::clearOutputPreference();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["terminate_ms"] = 1000.0 * terminate / runs;
    state.counters["freed_ms"] = 1000.0 * freed / runs;
    state.counters["play_us"] = 1e6 * play / runs / count;
    state.counters["kb_per_se"] = grown / runs / count;
}

void effectCases(benchmark::internal::Benchmark* b)
{
    for (int count : {10000, 100000, 400000}) {
        for (Source source : {Source::Path, Source::Memory, Source::Files}) {
            if (source == Source::Files && count > 10000) {
                continue;
            }
            for (Sys::OutputKind output : {Sys::OutputKind::Null, Sys::OutputKind::Offline}) {
                b->Args({count, static_cast<int>(source), static_cast<int>(output)});
            }
        }
    }
    b->ArgNames({"effects", "source", "output"});
}
BENCHMARK(BM_TerminateAfterEffects)
    ->Apply(effectCases)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv, 3); }
