// The cost of building exceptions: capture and symbolisation dominate, so
// the forms are measured apart.
#include "Support/InterleavedMain.h"
#include <Nerova/Base/BackTrace.h>
#include <Nerova/Base/Exception.h>

#include <benchmark/benchmark.h>

using namespace Nerova;

namespace {

// Each benchmark makes or copies an exception in its timed loop and passes something read from it
// to DoNotOptimize, so that the work is not dropped as unused. BM_ConstructCaptureOnly changes the
// function table of the shared BackTrace instance and must put it back before another benchmark
// runs.
void BM_ConstructWithTrace(benchmark::State& state)
{
    for (auto _ : state) {
        ArgumentException exception;
        benchmark::DoNotOptimize(exception.what());
    }
}
BENCHMARK(BM_ConstructWithTrace);

void BM_ThrowAndCatch(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            NR_THROW(InvalidOperationException, "state %d", 3);
        } catch (const Exception& caught) {
            benchmark::DoNotOptimize(caught.getMessage());
        }
    }
}
BENCHMARK(BM_ThrowAndCatch);

void BM_ConstructCaptureOnly(benchmark::State& state)
{
    BackTrace& backTrace = BackTrace::getInstance();
    // Works on a copy of the table, so clearing findLine leaves the other functions as they were.
    BackTrace::Functions functions = backTrace.getFunctions();
    functions.findLine = nullptr; // no symbols: the address-only form
    backTrace.setFunctionsForTesting(functions);
    for (auto _ : state) {
        ArgumentException exception;
        benchmark::DoNotOptimize(exception.what());
    }
    // The instance outlives this function, so without the reset later benchmarks would run without
    // line lookup too.
    backTrace.resetFunctionsForTesting();
}
BENCHMARK(BM_ConstructCaptureOnly);

void BM_CopyByValue(benchmark::State& state)
{
    // Built before the loop, which leaves copying and destroying the copy as the timed work.
    const ArgumentException original;
    for (auto _ : state) {
        ArgumentException copied(original);
        benchmark::DoNotOptimize(copied.getMessage());
    }
}
BENCHMARK(BM_CopyByValue);

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
