#pragma once

// Running out of memory or of file descriptors on purpose, for tests that
// show what the engine does then. Only ever inside a child process of the
// test (fork, or the test program started again): the limits and the hog
// take the whole process.
//
//     setAddressSpaceLimit(addressSpaceInUse() + 32 * 1024 * 1024);
//     MemoryHog hog;
//     hog.takeEverything();          // every allocation fails from here
//     ...the code under test...
//     hog.giveBack(4096);            // a little room again
//     hog.giveBack(~std::size_t{0}); // all of it
//     setAddressSpaceLimit(0);       // the cap lifted
//
// Header only: the core tests include it without linking the fixture library.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace Nerova::Fixtures {

/// False under the address sanitizer, which reserves its shadow memory up
/// front (an address-space cap leaves it no room), ends the process when an
/// allocation fails instead of answering null, and probes memory through a
/// pipe (which it cannot make once no descriptor is left); and under the
/// thread sanitizer, which maps its shadow memory as the program runs. Tests
/// of these limits skip themselves there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool LimitsCanBeTested = false;
#else
inline constexpr bool LimitsCanBeTested = true;
#endif

#define NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED()                                                            \
    do {                                                                                                     \
        if (!::Nerova::Fixtures::LimitsCanBeTested) {                                                        \
            GTEST_SKIP() << "resource limits are not tested under the sanitizers";                           \
        }                                                                                                    \
    } while (0)

/// Bytes of address space the process has mapped now (VmSize).
inline std::uint64_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

/// Caps the process's address space (RLIMIT_AS) at `bytes`; 0 lifts the cap
/// back to the hard limit.
inline void setAddressSpaceLimit(std::uint64_t bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = bytes == 0 ? limit.rlim_max : bytes;
    setrlimit(RLIMIT_AS, &limit);
}

/// Lets the process open no further file: RLIMIT_NOFILE at its lowest free
/// descriptor number, the one the next open would take (the descriptors it
/// holds stay usable).
inline void limitFileDescriptorsToThoseOpen()
{
    int lowestFree = 0;
    while (fcntl(lowestFree, F_GETFD) != -1) {
        ++lowestFree;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &limit);
}

/// Lifts the descriptor limit back to the hard one.
inline void liftFileDescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

/// Takes every byte that the address-space cap leaves, then gives it back a
/// little at a time, smallest blocks first. Its own bookkeeping is made
/// when it is constructed, so it needs nothing once memory is gone.
class MemoryHog {
public:
    MemoryHog() { m_blocks.reserve(1 << 16); }
    ~MemoryHog() { giveBack(~std::size_t{0}); }
    MemoryHog(const MemoryHog&) = delete;
    MemoryHog& operator=(const MemoryHog&) = delete;

    /// Allocates (and touches) blocks, halving their size on each failure,
    /// until not even 16 bytes are left; then each small size in turn, for
    /// the freed blocks the allocator keeps aside per size, which a block of
    /// another size never takes.
    void takeEverything()
    {
        for (std::size_t size = 256 * 1024; size >= 16 && m_blocks.size() < m_blocks.capacity();) {
            if (!take(size)) {
                size /= 2;
            }
        }
        for (std::size_t size = 1024; size >= 16; size -= 8) {
            while (m_blocks.size() < m_blocks.capacity() && take(size)) { }
        }
    }

    /// Frees blocks worth at least `bytes`; false once none are left.
    bool giveBack(std::size_t bytes)
    {
        std::size_t freed = 0;
        while (freed < bytes && !m_blocks.empty()) {
            freed += m_blocks.back().size;
            std::free(m_blocks.back().pointer);
            m_blocks.pop_back();
        }
        return !m_blocks.empty();
    }

private:
    bool take(std::size_t size)
    {
        void* block = std::malloc(size);
        if (block == nullptr) {
            return false;
        }
        static_cast<volatile char*>(block)[0] = 1;
        m_blocks.push_back({block, size});
        return true;
    }

    struct Block {
        void* pointer;
        std::size_t size;
    };
    std::vector<Block> m_blocks;
};

/// Runs `body` in a forked child, whose exit code is what it returns (125
/// when it throws), and
/// answers the child's status as waitpid gives it (-1 when no child could be
/// made). Call it while the test has no other thread.
template <typename Body>
int runInChild(Body body)
{
    const pid_t child = fork();
    if (child == -1) {
        return -1;
    }
    if (child == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
            // Nothing may reach the test program's own code in the child.
        }
        _exit(code);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}

} // namespace Nerova::Fixtures
