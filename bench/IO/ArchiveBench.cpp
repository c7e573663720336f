// Archive reads: deciphering throughput by piece size and alignment, and
// the file manager's lookup of one name among many archive entries.

#include "Support/InterleavedMain.h"
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/Archive.h>
#include <Nerova/IO/ArchiveWriter.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/IO/Stream.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Nerova;

namespace {

// Both benchmarks share one set of archives, written on first use: two with the same 4 MiB entry,
// one enciphered and one plain, and one with 2000 small entries. ArchiveRead opens one of the
// first two and reads its entry to the end in pieces; ArchiveLookup registers the third with a
// file manager and opens one name per iteration. The password used for opening must match the one
// the archive was written with.
constexpr size_t EntrySize = 4 * 1024 * 1024;
constexpr int ManyEntries = 2000;

/// Archives written once under /tmp and removed at exit.
struct Archives {
    std::string directory;
    std::string enciphered;
    std::string plain;
    std::string many;

    Archives()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/nerova-archive-bench-XXXXXX";
        directory = ::mkdtemp(pattern);
        enciphered = directory + "/Enciphered.dat";
        plain = directory + "/Plain.dat";
        many = directory + "/Many.dat";
        std::vector<char> data(EntrySize);
        for (size_t i = 0; i < data.size(); ++i) {
            // The multiplied part alone repeats every 256 bytes. The shifted part adds one more
            // every 512 bytes, so byte 0 is 0 and byte 512 is 1.
            data[i] = static_cast<char>(i * 131 + (i >> 9));
        }
        for (const auto& [path, password] : {std::pair{enciphered, "bench-password"}, std::pair{plain, ""}}) {
            ArchiveWriter writer;
            writer.create(String(path.c_str()), String(password));
            writer.addFile(String("data.bin"), data.data(), data.size());
            writer.finish();
        }
        ArchiveWriter writer;
        writer.create(String(many.c_str()), String("bench-password"));
        for (int i = 0; i < ManyEntries; ++i) {
            const std::string name = "bgm/track" + std::to_string(i) + ".ogg";
            // All entries share the same first 100 bytes, as the lookup benchmark opens a stream
            // but reads nothing from it.
            writer.addFile(String(name.c_str()), data.data(), 100);
        }
        writer.finish();
    }
    ~Archives()
    {
        // The files go first, because rmdir removes only an empty directory.
        std::remove(enciphered.c_str());
        std::remove(plain.c_str());
        std::remove(many.c_str());
        ::rmdir(directory.c_str());
    }
};

const Archives& archives()
{
    // Built on the first call and destroyed at exit. Both benchmarks call this before their loops,
    // so writing the archives is not timed.
    static Archives instance;
    return instance;
}

// Arguments: piece size, start offset within the entry, enciphered (1) or
// plain (0).
void ArchiveRead(benchmark::State& state)
{
    const size_t piece = static_cast<size_t>(state.range(0));
    const int64_t start = state.range(1);
    const bool enciphered = state.range(2) != 0;
    const std::string& path = enciphered ? archives().enciphered : archives().plain;
    RefPtr<Archive> archive(new Archive());
    archive->open(String(path.c_str()), String(enciphered ? "bench-password" : ""));
    Stream* raw = nullptr;
    // The two archives read here hold a single entry each, so the first path is the one wanted.
    const String entry = archive->getEntryPaths()[0];
    archive->tryCreateStream(entry, &raw, false);
    RefPtr<Stream> stream(raw);
    std::vector<char> buffer(piece);
    int64_t bytes = 0;
    for (auto _ : state) {
        // The previous iteration stopped at the end of the entry; without going back, later ones
        // would read nothing.
        stream->seek(start, SeekOrigin::Begin);
        for (size_t got; (got = stream->read(buffer.data(), buffer.size())) > 0;) {
            // Counts what was really read: from offset 5 that is 4194299 bytes per iteration, not
            // the full entry size.
            bytes += static_cast<int64_t>(got);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(bytes);
}
// A piece of 4093 from offset 5 keeps moving the alignment: full reads begin at 5, 4098, 8191 and
// so on.
BENCHMARK(ArchiveRead)
    ->ArgNames({"piece", "start", "enciphered"})
    ->Args({65536, 0, 1})
    ->Args({65536, 5, 1})
    ->Args({4096, 0, 1})
    ->Args({4093, 5, 1})
    ->Args({65536, 0, 0})
    ->Args({4093, 5, 0})
    ->Unit(benchmark::kMillisecond);

// createFileStream for a name in a registered archive of many entries,
// searched after the disk (the default order).
void ArchiveLookup(benchmark::State& state)
{
    RefPtr<FileManager> manager(new FileManager(FileAccessPriority::DirectoryFirst));
    manager->registerArchive(String(archives().many.c_str()), String("bench-password"));
    // The name treats the archive as a directory called Many, without its extension, and its
    // capitals differ from the stored bgm/track1234.ogg. No such file is on disk, so the disk
    // search misses before the archive is tried.
    const std::string name = archives().directory + "/Many/BGM/Track1234.ogg";
    const String path(name.c_str());
    for (auto _ : state) {
        RefPtr<Stream> stream(manager->createFileStream(path));
        benchmark::DoNotOptimize(stream.get());
    }
}
BENCHMARK(ArchiveLookup)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
