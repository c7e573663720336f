// A host that breaks the one-thread rule: several of its threads call the
// exports at once, unserialised, as a managed host's worker threads may. The
// calls must come out one after the other: every thread sees its own sounds
// exactly as it left them, no handle is handed out twice, and the process
// lives. NEROVA_HOST_THREAD_SECONDS sets how long the threads run (a few
// hundred milliseconds by default; run it longer by hand under
// ThreadSanitizer).
#include <NerovaC.h>

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Nerova::Fixtures;
using Text = std::basic_string<NRChar>;

constexpr int ThreadCount = 8;

Text toText(const std::string& ascii) { return Text(ascii.begin(), ascii.end()); }

std::chrono::duration<double> runTime()
{
    const char* seconds = std::getenv("NEROVA_HOST_THREAD_SECONDS");
    return std::chrono::duration<double>(seconds ? std::atof(seconds) : 0.3);
}

// What one thread saw go wrong; checked after every thread has ended.
struct ThreadReport {
    std::vector<NRHandle> handles;
    int wrongResults = 0;
    int wrongValues = 0;
};

// One round of a host thread's work on a sound of its own and on the shared
// channels. Nothing here waits for another thread.
void runRound(int thread, int round, const Bytes& wave, const Text& missingPath, ThreadReport& report)
{
    auto expectOk = [&](NRResult result) {
        if (result != NR_OK) {
            ++report.wrongResults;
        }
    };

    NRHandle sound = 0;
    expectOk(NRSound_CreateMem(wave.data(), static_cast<int>(wave.size()), &sound));
    if (sound == 0) {
        return;
    }
    report.handles.push_back(sound);

    const float volume = static_cast<float>((thread * 7 + round) % 10) / 10.0f;
    expectOk(NRSound_SetVolume(sound, volume));
    expectOk(NRSound_SetLoopEnabled(sound, round % 2));
    expectOk(NRSound_Play(sound));
    float readVolume = -1.0f;
    NRBool loop = -1;
    int count = 0;
    expectOk(NRSound_GetVolume(sound, &readVolume));
    expectOk(NRSound_IsLoopEnabled(sound, &loop));
    expectOk(NRObject_AddRef(sound));
    expectOk(NRObject_GetRefCount(sound, &count));
    if (readVolume != volume || loop != round % 2 || count != 2) {
        ++report.wrongValues;
    }
    NRObject_SetUserData(sound, &report);
    if (NRObject_GetUserData(sound) != &report) {
        ++report.wrongValues;
    }

    // The shared parts (channels, the listener) and the thread's own last error.
    expectOk(NRGameAudio_PlaySEMem(wave.data(), static_cast<int>(wave.size()), 0.1f, 1.0f));
    expectOk(NRSoundListener_SetPositionXYZ(static_cast<float>(thread), 0.0f, 0.0f));
    NRHandle missing = 0;
    if (NRSound_Create(missingPath.c_str(), &missing) != NR_ERROR_FILE_NOT_FOUND) {
        ++report.wrongResults;
    }
    const NRResult last = NRError_GetLastErrorCode();
    if (last > NR_OK || last < NR_ERROR_COM) {
        ++report.wrongValues;
    }
    const Text word = toText("thread" + std::to_string(thread));
    const char* utf8 = NRInternal_ConvertToUTF8String(word.c_str(), -1);
    if (!utf8 || std::string(utf8) != "thread" + std::to_string(thread)) {
        ++report.wrongValues;
    }

    expectOk(NRSound_Stop(sound));
    expectOk(NRObject_Release(sound));
    expectOk(NRObject_Release(sound));
    // Released to 0: the entry is empty, and stays empty for every thread.
    if (NRSound_GetVolume(sound, &readVolume) != NR_ERROR_ARGUMENT) {
        ++report.wrongResults;
    }
}

TEST(HostThreads, ExportsCalledFromManyThreadsAtOnceComeOutSerialised)
{
    ASSERT_EQ(NRApplication_InitializeAudio(), NR_OK);
    const Bytes wave = makeWave(sine(440, 0.02, 22050));
    const Text missingPath = toText("no-such-directory/missing.wav");

    std::vector<ThreadReport> reports(ThreadCount);
    std::atomic<bool> go{false};
    const auto deadline = std::chrono::steady_clock::now() + runTime();
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round == 0 || std::chrono::steady_clock::now() < deadline; ++round) {
                runRound(t, round, wave, missingPath, reports[t]);
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::vector<NRHandle> all;
    for (int t = 0; t < ThreadCount; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(reports[t].wrongResults, 0);
        EXPECT_EQ(reports[t].wrongValues, 0);
        EXPECT_FALSE(reports[t].handles.empty());
        all.insert(all.end(), reports[t].handles.begin(), reports[t].handles.end());
    }
    // Handles are never handed out twice, so every thread's are its own.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

    NRApplication_Terminate();
}

} // namespace
