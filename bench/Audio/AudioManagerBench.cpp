// The polling pass's cost with many sounds, and how long a played sound
// takes to be heard, measured in rendered output.
#include "Support/InterleavedMain.h"
#include "support/AudioFixtures.h"

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/AudioManagerTestHooks.h>
#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/Sound.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/IO/MemoryStream.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace Nerova;

constexpr std::uint32_t Rate = 48000;
constexpr std::uint32_t PassFrames = Rate / 100;

struct OfflineManager {
    OfflineManager()
    {
        Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Offline, Rate, 2});
        files = new FileManager();
        AudioManagerSettings settings;
        settings.fileManager = files;
        manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
    }
    ~OfflineManager()
    {
        manager->finalize();
        manager->release();
        files->release();
        Sys::AudioTestHooks::clearOutputPreference();
    }
    Sound* sound(const Fixtures::Bytes& wave, bool async)
    {
        auto* source = new MemoryStream(wave.data(), wave.size(), true);
        Sound* made = Sound::createFromStream(source, async);
        source->release();
        return made;
    }
    FileManager* files;
    AudioManagerImpl* manager;
};

// One pass over N playing, looping sounds: each polls its player (refill
// checks, end detection), then the pruning scan and game audio.
void BM_PollingPass(benchmark::State& state)
{
    OfflineManager offline;
    const auto wave = Fixtures::makeWave(Fixtures::sine(440, 0.05, Rate, 1));
    std::vector<Sound*> sounds;
    for (int i = 0; i < state.range(0); ++i) {
        Sound* sound = offline.sound(wave, false);
        sound->setLoopEnabled(true);
        sound->play();
        sounds.push_back(sound);
    }
    AudioManagerTestHooks::runPollingPass(offline.manager, 0.01f);
    for (auto _ : state) {
        AudioManagerTestHooks::runPollingPass(offline.manager, 0.01f);
    }
    state.SetLabel(std::to_string(state.range(0)) + " sounds");
    for (Sound* sound : sounds) {
        sound->release();
    }
}
BENCHMARK(BM_PollingPass)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// From play to the first rendered sample of a sound whose data has loaded
// but whose player the polling thread has still to make: passes every
// 10 ms, each followed by its 10 ms of output, play called at a random
// point of a period. Reported in milliseconds of output.
void BM_PlayToFirstSample(benchmark::State& state)
{
    OfflineManager offline;
    const auto wave = Fixtures::makeWave(Fixtures::sine(440, 0.05, Rate, 1));
    std::vector<float> block(PassFrames * 2);
    double worst = 0;
    double total = 0;
    int count = 0;
    std::uint32_t phase = 0;
    for (auto _ : state) {
        Sound* sound = offline.sound(wave, true);
        while (!sound->getAudioStream()->checkLoaded()) {
            std::this_thread::yield();
        }
        // Part of a period goes by before the play call.
        phase = (phase + 97) % PassFrames;
        std::vector<float> lead(phase * 2 + 2);
        AudioManagerTestHooks::renderOffline(offline.manager, lead.data(), phase);
        sound->play();
        std::uint32_t frames = PassFrames - phase; // until the next pass
        AudioManagerTestHooks::renderOffline(offline.manager, block.data(), frames);
        bool heard = false;
        for (int pass = 0; pass < 10 && !heard; ++pass) {
            AudioManagerTestHooks::runPollingPass(offline.manager, 0.01f);
            AudioManagerTestHooks::renderOffline(offline.manager, block.data(), PassFrames);
            for (std::uint32_t i = 0; i < PassFrames; ++i) {
                if (std::fabs(block[i * 2]) > 1e-6f) {
                    frames += i;
                    heard = true;
                    break;
                }
            }
            if (!heard) {
                frames += PassFrames;
            }
        }
        const double milliseconds = frames * 1000.0 / Rate;
        worst = std::max(worst, milliseconds);
        total += milliseconds;
        ++count;
        sound->stop();
        sound->release();
        AudioManagerTestHooks::runPollingPass(offline.manager, 0.01f);
    }
    state.counters["mean_ms"] = total / count;
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_PlayToFirstSample)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
