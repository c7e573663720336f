// The main of every benchmark program: repetitions of all cases run
// interleaved in random order, so that neither case of a pair (a Nerova
// case and the library or loop it is compared with) gains from running
// first or last: a warm cache, a clock that has ramped up, a quiet machine.
// Flags given on the command line win over these defaults.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace Nerova::Bench {

inline int runInterleaved(int argc, char** argv, int repetitions = 5)
{
    std::vector<std::string> defaults = {"--benchmark_enable_random_interleaving=true",
        "--benchmark_repetitions=" + std::to_string(repetitions)};
    std::vector<char*> args(argv, argv + argc);
    for (std::string& flag : defaults) {
        const std::string name = flag.substr(0, flag.find('='));
        bool given = false;
        for (int i = 1; i < argc; ++i) {
            given = given || std::strncmp(argv[i], name.c_str(), name.size()) == 0;
        }
        if (!given) {
            args.insert(args.begin() + 1, flag.data());
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace Nerova::Bench
