// Text conversion throughput: the paths strings, the C interface and the
// font code take, with glibc iconv alone as the reference.
#include "Support/InterleavedMain.h"
#include <Nerova/Text/Encoding.h>
#include <Nerova/Text/EncodingConverter.h>
#include <Nerova/Text/Win32CodePageEncoding.h>

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>

using namespace Nerova;

namespace {

// Mixed text: ASCII, accented Latin, kana and kanji, one emoji.
std::u16string sampleText(size_t length)
{
    const std::u16string piece = u"Town BGM \u00E9t\u00E9 \u3042\u304B\u6F22\u5B57 \U0001F600 ";
    // Whole pieces are appended, so the text may run past `length` but never ends inside the
    // emoji's surrogate pair. A piece is 21 UTF-16 units: 16 gives 21 units, and 4096 gives 196
    // pieces, 4116 units.
    std::u16string text;
    while (text.size() < length) text += piece;
    return text;
}

std::string toBytes(const std::u16string& text, const Encoding* to)
{
    EncodingConversionOptions options;
    ByteBuffer b = Encoding::convert(
        text.data(), text.size() * 2, Encoding::getWideCharEncoding(), to, options, nullptr);
    // The explicit size keeps any zero bytes in the result, and the string owns its copy once `b`
    // is gone.
    return std::string(reinterpret_cast<const char*>(b.getConstData()), b.getSize());
}

void BM_Utf8ToUtf16Whole(benchmark::State& state)
{
    const std::string utf8 = toBytes(sampleText(state.range(0)), Encoding::getUTF8Encoding());
    EncodingConversionOptions options;
    for (auto _ : state) {
        // The result buffer is made and destroyed inside the loop, so its cost is part of the
        // measured time.
        ByteBuffer b = Encoding::convert(utf8.data(), utf8.size(), Encoding::getUTF8Encoding(),
            Encoding::getUTF16Encoding(), options, nullptr);
        benchmark::DoNotOptimize(b.getConstData());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_Utf8ToUtf16Whole)->Arg(16)->Arg(4096);

void BM_ConverterUtf16ToUtf8(benchmark::State& state)
{
    const std::u16string text = sampleText(state.range(0));
    // One converter with its encodings set once serves all iterations, so setup stays out of the
    // timing.
    EncodingConverter converter;
    converter.setSourceEncoding(Encoding::getWideCharEncoding());
    converter.setDestinationEncoding(Encoding::getUTF8Encoding());
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(text.data(), text.size() * 2).getConstData());
    // Counts UTF-16 input bytes, two per unit, where the UTF-8 cases count UTF-8 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_ConverterUtf16ToUtf8)->Arg(16)->Arg(4096);

void BM_ShiftJisToUtf32Chunked(benchmark::State& state)
{
    static Win32CodePageEncoding sjis(932);
    const std::string bytes = toBytes(sampleText(state.range(0)), &sjis);
    // Sized from the byte count alone and allocated before the loop, which then writes into the
    // same block each time.
    std::string out(
        Encoding::getConversionRequiredByteCount(&sjis, Encoding::getUTF32Encoding(), bytes.size()), '\0');
    for (auto _ : state) {
        Encoding::convert(
            bytes.data(), bytes.size(), &sjis, out.data(), out.size(), Encoding::getUTF32Encoding(), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ShiftJisToUtf32Chunked)->Arg(16)->Arg(4096);

void BM_IconvUtf8ToUtf16(benchmark::State& state)
{
    const std::string utf8 = toBytes(sampleText(state.range(0)), Encoding::getUTF8Encoding());
    // UTF-16 takes at most twice the UTF-8 bytes, the worst case being ASCII: one 33-byte piece
    // needs 42 bytes and gets 70.
    std::string out(utf8.size() * 2 + 4, '\0');
    for (auto _ : state) {
        // Opened per iteration, so the descriptor's setup is timed too. Naming the byte order
        // keeps iconv from writing a byte order mark.
        iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
        // iconv advances these pointers and counts, so each iteration must reset them.
        char* in = const_cast<char*>(utf8.data());
        size_t inLeft = utf8.size();
        char* o = out.data();
        size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &o, &outLeft);
        iconv_close(cd);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_IconvUtf8ToUtf16)->Arg(16)->Arg(4096);

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
