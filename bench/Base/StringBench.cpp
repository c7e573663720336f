// Costs of the core text type and the formatter: sharing a string, writing
// to it, formatting (against the C library on the same narrow format) and
// hashing cache keys.
#include "Support/InterleavedMain.h"
#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Base/Formatter.h>
#include <Nerova/Base/Hash.h>
#include <Nerova/Base/Locale.h>
#include <Nerova/Base/String.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace Nerova;

// Each benchmark repeats one small operation and hands its result to DoNotOptimize; inputs that
// are not being measured are made before the loop. FormatTextNarrow, FormatTextWide and
// CLibrarySnprintf use the same format and values, so their times compare directly. StringFormat
// has a shorter format without the hexadecimal field and also builds a String for each result.
static void StringCopy(benchmark::State& state)
{
    const String source(NR_T("Audio/BGM/Town.ogg"));
    for (auto _ : state) {
        // The source outlives every copy, so the loop times gaining and dropping a second holder
        // of the text, not creating it.
        String copy(source);
        benchmark::DoNotOptimize(copy.getCStr());
    }
}
BENCHMARK(StringCopy);

static void StringAppend(benchmark::State& state)
{
    for (auto _ : state) {
        // A new string in each iteration keeps the growth from empty in the measurement; a reused
        // one would only get longer.
        String text;
        for (int i = 0; i < 64; ++i) {
            text.append(NR_T('x'));
        }
        benchmark::DoNotOptimize(text.getCStr());
    }
}
BENCHMARK(StringAppend);

static void StringFormat(benchmark::State& state)
{
    for (auto _ : state) {
        String text = String::format(Locale::getC(), NR_T("%s %d %.3f"), NR_T("volume"), 42, 0.75);
        benchmark::DoNotOptimize(text.getCStr());
    }
}
BENCHMARK(StringFormat);

static void FormatTextNarrow(benchmark::State& state)
{
    char buffer[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            formatTextTo(buffer, sizeof buffer, "%s %d %.3f %08X", "volume", 42, 0.75, 0xBEEFu));
    }
}
BENCHMARK(FormatTextNarrow);

static void FormatTextWide(benchmark::State& state)
{
    char16_t buffer[128];
    for (auto _ : state) {
        // 128 is the number of char16_t elements; sizeof buffer would give 256, the size in bytes.
        benchmark::DoNotOptimize(formatTextTo(buffer, 128, u"%s %d %.3f %08X", u"volume", 42, 0.75, 0xBEEFu));
    }
}
BENCHMARK(FormatTextWide);

static void CLibrarySnprintf(benchmark::State& state)
{
    char buffer[128];
    for (auto _ : state) {
        // The result, "volume 42 0.750 0000BEEF", has 24 characters, so the buffer never cuts it
        // short.
        benchmark::DoNotOptimize(
            std::snprintf(buffer, sizeof buffer, "%s %d %.3f %08X", "volume", 42, 0.75, 0xBEEFu));
    }
}
BENCHMARK(CLibrarySnprintf);

static void HashText(benchmark::State& state)
{
    const std::u16string key(static_cast<size_t>(state.range(0)), u'k');
    for (auto _ : state) {
        benchmark::DoNotOptimize(Hash::calcHash(key.c_str(), static_cast<int>(key.size())));
    }
    // The range counts UTF-16 units of two bytes, so an argument of 1024 is reported as 2048 bytes
    // per iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(HashText)->Arg(16)->Arg(1024);

static void ByteBufferShare(benchmark::State& state)
{
    ByteBuffer buffer(4096, true);
    for (auto _ : state) {
        ByteBuffer copy(buffer);
        benchmark::DoNotOptimize(copy.getConstData());
    }
}
BENCHMARK(ByteBufferShare);
int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
