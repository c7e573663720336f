// The main of a benchmark whose cases measure the whole process (its CPU
// time, all its threads): every run of every case gets a process of its own,
// forked before any case has run, so that no case pays for what another left
// behind (a thread still winding down, memory, caches). The cases take turns
// in a new random order each round; at the end the median of each counter
// over the rounds is printed. Flags given on the command line go to every
// run (a filter narrows the cases).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Nerova::Bench {

namespace Isolated {

// Prints as usual and sends each counter, as "name value" lines, to the
// parent.
class PipeReporter final : public benchmark::ConsoleReporter {
public:
    explicit PipeReporter(int fd) : m_fd(fd) { }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            for (const auto& [name, counter] : run.counters)
                dprintf(m_fd, "%s %.17g\n", name.c_str(), counter.value);
    }

private:
    int m_fd;
};

// One run of `name` in a child process; answers its counters.
inline std::map<std::string, double> runChild(int argc, char** argv, const std::string& name)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string filter = "--benchmark_filter=^" + name + "(/.*)?$";
        std::string repetitions = "--benchmark_repetitions=1";
        std::vector<char*> args(argv, argv + argc);
        args.insert(args.begin() + 1, repetitions.data());
        args.push_back(filter.data());
        int count = int(args.size());
        benchmark::Initialize(&count, args.data());
        PipeReporter reporter(fds[1]);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    std::map<std::string, double> counters;
    if (FILE* in = fdopen(fds[0], "r")) {
        char key[256];
        double value = 0;
        while (std::fscanf(in, "%255s %lf", key, &value) == 2) counters[key] = value;
        std::fclose(in);
    } else {
        close(fds[0]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return counters;
}

} // namespace Isolated

inline int runIsolated(int argc, char** argv, std::vector<std::string> cases, int rounds)
{
    std::map<std::string, std::map<std::string, std::vector<double>>> results;
    std::mt19937 random{std::random_device{}()};
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(cases.begin(), cases.end(), random);
        for (const std::string& name : cases)
            for (const auto& [counter, value] : Isolated::runChild(argc, argv, name))
                results[name][counter].push_back(value);
    }
    std::printf("\nMedians over %d rounds, each run in a process of its own:\n", rounds);
    for (auto& [name, counters] : results) {
        for (auto& [counter, values] : counters) {
            std::sort(values.begin(), values.end());
            std::printf("%-40s %-28s %12.6g (%zu runs)\n", name.c_str(), counter.c_str(),
                values[values.size() / 2], values.size());
        }
    }
    return 0;
}

} // namespace Nerova::Bench
