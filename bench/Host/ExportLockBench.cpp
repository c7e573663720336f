// What the export lock costs a host: an export with next to no body of its
// own, with and without the lock, on one thread and on several at once.
#include <NerovaC.h>

#include <benchmark/benchmark.h>

namespace {

// No shared state, so no lock: the cost of the call itself.
void BM_ExportWithoutLock(benchmark::State& state)
{
    int major = 0;
    for (auto _ : state) {
        NRVersion_GetMajor(&major);
        benchmark::DoNotOptimize(major);
    }
}
BENCHMARK(BM_ExportWithoutLock);

// The same call plus the lock taken and given back.
void BM_ExportWithLock(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(NRError_GetLastErrorCode());
    }
}
BENCHMARK(BM_ExportWithLock);
BENCHMARK(BM_ExportWithLock)->Threads(2)->Threads(8)->UseRealTime();

// A sound query: the lock, the registry lookup and the sound's own lock.
void BM_SoundQuery(benchmark::State& state)
{
    NRHandle sound = 0;
    NRApplication_InitializeAudio();
    // A memory sound needs data of a known format: eight samples of silence.
    static const unsigned char wave[] = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't',
        ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 16,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (NRSound_CreateMem(wave, sizeof(wave), &sound) != NR_OK) {
        state.SkipWithError("no sound could be made");
        return;
    }
    float volume = 0.0f;
    for (auto _ : state) {
        NRSound_GetVolume(sound, &volume);
        benchmark::DoNotOptimize(volume);
    }
    NRObject_Release(sound);
}
BENCHMARK(BM_SoundQuery);

} // namespace

BENCHMARK_MAIN();
