// Path keys and the object cache: the costs that every sound lookup pays.
#include "Support/InterleavedMain.h"
#include <Nerova/Base/RefObject.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/Cache/CacheRegistration.h>
#include <Nerova/Cache/ICacheObject.h>
#include <Nerova/IO/PathName.h>
#include <Nerova/IO/PathTraits.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>

using namespace Nerova;

namespace {

// These benchmarks time resolving a path, comparing two paths, finding a path in an ordered map
// and taking an object from the cache. The map and comparison cases spell the same path in two
// ways, with different separators and drive and directory case, so the raw text differs. Cached is
// the smallest object the cache can hold here, with its counting left to its CacheRegistration.
String numberedPath(const TChar* prefix, int i)
{
    // The number itself is in the file name, so paths stay distinct while the remainder spreads
    // them over 17 directories: 512 gives directory 2 and se_0512.wav.
    return String::format(NR_T("%s%d\\se_%04d.wav"), prefix, i % 17, i);
}

class Cached : public RefObject, public ICacheObject {
public:
    CacheRegistration& getCacheRegistration() override { return m_registration; }
    int32_t getReferenceCount() const override { return m_registration.getReferenceCount(); }
    int32_t addRef() override { return m_registration.addRef(); }
    // Passes the object along, so the registration can act on it as well as count.
    int32_t release() override { return m_registration.release(*this); }

private:
    CacheRegistration m_registration;
};

void fullPathOfRelative(benchmark::State& state)
{
    // Removing the dot parts leaves Audio/SE/shot.wav, which still needs a base directory; the
    // absolute case below does not.
    const String path(NR_T("Audio/BGM/../SE/./shot.wav"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PathTraits::getFullPath(path.getCStr()));
    }
}
BENCHMARK(fullPathOfRelative);

void fullPathOfAbsolute(benchmark::State& state)
{
    const String path(NR_T("D:\\Game\\Audio\\BGM\\..\\SE\\.\\shot.wav"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PathTraits::getFullPath(path.getCStr()));
    }
}
BENCHMARK(fullPathOfAbsolute);

// Stored keys compare by their full paths, made once.
void mapLookupByPathName(benchmark::State& state)
{
    std::map<PathName, int> keys;
    for (int i = 0; i < state.range(0); ++i) {
        keys.emplace(PathName(numberedPath(NR_T("D:\\Game\\Audio\\"), i)), i);
    }
    // Takes a number from the middle of those stored, 512 of 1024, in the other spelling. Made
    // before the loop, so resolving the probe is not timed.
    const PathName probe(numberedPath(NR_T("d:/game/audio/"), static_cast<int>(state.range(0) / 2)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(keys.find(probe));
    }
}
BENCHMARK(mapLookupByPathName)->Arg(64)->Arg(1024);

// For comparison: resolving both sides at every comparison.
void comparePathEachTime(benchmark::State& state)
{
    const String a = numberedPath(NR_T("D:\\Game\\Audio\\"), 5);
    const String b = numberedPath(NR_T("d:/game/audio/"), 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PathTraits::comparePath(a.getCStr(), b.getCStr()));
    }
}
BENCHMARK(comparePathEachTime);

// A lookup that revives a stored object, and its release back to the store.
void cacheReviveAndRelease(benchmark::State& state)
{
    CacheManager* cache = new CacheManager(32, 0);
    const CacheLookupKey key(PathName(NR_T("D:\\Game\\Audio\\se.wav")));
    Cached* object = new Cached;
    cache->registerObject(key, object);
    // Drops the creator's reference, so the object is merely stored when the loop first looks it
    // up.
    object->release();
    for (auto _ : state) {
        ICacheObject* found = cache->findAndAddRef(key);
        // Without this release the next lookup would find an object still in use, and no revival
        // would be measured.
        found->release();
    }
    // Must come before the release, after which the cache pointer may no longer be valid.
    cache->finalize();
    cache->release();
}
BENCHMARK(cacheReviveAndRelease);

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
