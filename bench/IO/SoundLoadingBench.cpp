// Loading sounds from disk through the file manager's I/O thread, with the
// application's audio running on the null output as a host has it:
// - loads per second: 2,000 Sounds of small WAVE files, each its own path,
//   all held until every load has ended;
// - the application's teardown (what NRApplication_Terminate does: every
//   Sound the host still holds released, then the application) begun right
//   after 2,000 loads were asked for, with the I/O thread at work on them as
//   it would be: queued_at_terminate says how many had not been reached yet
//   when the teardown began (counted in hundreds, by markers queued among
//   them).
#include "Support/InterleavedMain.h"
#include "support/AudioFixtures.h"

#include <Nerova/ApplicationImpl.h>
#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/Sound.h>
#include <Nerova/IO/FileManager.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Nerova;
using Clock = std::chrono::steady_clock;

constexpr int SoundCount = 2000;

// The files, written once into a directory of their own; the benchmark
// runs there, so the application's log goes there too.
struct SoundFiles {
    SoundFiles()
    {
        char pattern[] = "/tmp/nerova-loads-XXXXXX";
        directory = mkdtemp(pattern);
        const Fixtures::Bytes wave = Fixtures::makeWave(Fixtures::musicLike(0.05, 22050, 1, 3));
        for (int i = 0; i < SoundCount; ++i) {
            const std::string path = directory + "/se" + std::to_string(i) + ".wav";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
            paths.emplace_back(path.begin(), path.end());
        }
        std::filesystem::current_path(directory);
    }
    ~SoundFiles() { std::filesystem::remove_all(directory); }
    std::string directory;
    std::vector<std::basic_string<TChar>> paths;
};

const SoundFiles& files()
{
    static const SoundFiles made;
    return made;
}

struct RunningAudio {
    RunningAudio()
    {
        Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Null, 48000, 2});
        application = ApplicationImpl::create(ApplicationSettings());
        application->initializeAudioManager();
    }
    // The teardown of NRApplication_Terminate.
    void terminate()
    {
        if (application) {
            application->release();
            application = nullptr;
        }
        Sys::AudioTestHooks::clearOutputPreference();
    }
    ~RunningAudio() { terminate(); }
    ApplicationImpl* application = nullptr;
};

// Queued after every hundred loads: counts, when the I/O thread reaches it,
// that the hundred before it were taken from the queue.
class MarkerTask : public ASyncIOObject {
public:
    explicit MarkerTask(std::atomic<int>& reached) : m_reached(reached) { }

protected:
    void onASyncIOProc() override { m_reached.fetch_add(1); }

private:
    std::atomic<int>& m_reached;
};

bool ended(Sound* sound)
{
    const ASyncIOState state = sound->getAudioStream()->getASyncIOState();
    return state == ASyncIOState::Completed || state == ASyncIOState::Failed;
}

void BM_SmallWaveLoadsFromDisk(benchmark::State& state)
{
    const SoundFiles& made = files();
    double seconds = 0;
    for (auto _ : state) {
        RunningAudio audio;
        std::vector<Sound*> sounds;
        const auto begin = Clock::now();
        for (const auto& path : made.paths) {
            sounds.push_back(Sound::create(path.c_str()));
        }
        for (Sound* sound : sounds) {
            while (!ended(sound)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        state.PauseTiming();
        for (Sound* sound : sounds) {
            sound->release();
        }
        audio.terminate();
        state.ResumeTiming();
    }
    state.counters["loads_per_second"] = double(SoundCount) * double(state.iterations()) / seconds;
}
BENCHMARK(BM_SmallWaveLoadsFromDisk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TerminateWithQueuedLoads(benchmark::State& state)
{
    const SoundFiles& made = files();
    constexpr int PerMarker = 100;
    double seconds = 0;
    double queued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunningAudio audio;
        std::atomic<int> reached{0};
        std::vector<RefPtr<MarkerTask>> markers;
        FileManager* fileManager = GetCurrentAudioManager()->getFileManager();
        std::vector<Sound*> sounds;
        state.ResumeTiming();
        for (size_t i = 0; i < made.paths.size(); ++i) {
            sounds.push_back(Sound::create(made.paths[i].c_str()));
            if ((i + 1) % PerMarker == 0) {
                markers.emplace_back(new MarkerTask(reached));
                fileManager->requestASyncTask(markers.back().get());
            }
        }
        const auto begin = Clock::now();
        queued += double(SoundCount - PerMarker * reached.load());
        for (Sound* sound : sounds) {
            sound->release();
        }
        audio.terminate();
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    state.counters["terminate_ms"] = 1000.0 * seconds / double(state.iterations());
    state.counters["queued_at_terminate"] = queued / double(state.iterations());
}
BENCHMARK(BM_TerminateWithQueuedLoads)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv, 3); }
