// Each deliverable loads, builds its load-time records, and unloads again,
// twice in one process: under the sanitizers this shows that exit undoes
// the registrations completely and touches nothing that is gone.
#include "support/AudioFixtures.h"
#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

namespace {

const char* const deliverables[] = {NEROVA_DELIVERABLE_WIDE, NEROVA_DELIVERABLE_NARROW};

} // namespace

TEST(Deliverable, LoadsAndUnloadsCleanly)
{
    for (const char* path : deliverables) {
        SCOPED_TRACE(path);
        for (int round = 0; round < 2; ++round) {
            void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(library, nullptr) << dlerror();
            EXPECT_NE(dlsym(library, "NRVersion_GetMajor"), nullptr) << dlerror();
            EXPECT_EQ(dlclose(library), 0) << dlerror();
        }
    }
}

// A host that played more effects than could be mixed, terminated and
// unloaded the library at once: terminate leaves the freeing of so many to
// a thread of the library's own, and the unloading waits for that thread
// before the library's code and data go. In a child process: the heap the
// effects leave behind would give the out-of-memory tests room they must
// not find.
TEST(Deliverable, UnloadsRightAfterATerminateThatLeftItsEffectsToFree)
{
    enum Result { Passed = 0, NotLoaded, NotPlayed, NotUnloaded };
    for (const char* path : deliverables) {
        SCOPED_TRACE(path);
        const int status = Nerova::Fixtures::runInChild([path]() -> int {
            setenv("SDL_AUDIODRIVER", "nerova-tests-no-device", 1);
            const Nerova::Fixtures::Bytes wave =
                Nerova::Fixtures::makeWave(Nerova::Fixtures::sine(440, 1.0, 22050, 1));
            void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                return NotLoaded;
            }
            auto initialize = reinterpret_cast<int (*)()>(dlsym(library, "NRApplication_InitializeAudio"));
            auto terminate = reinterpret_cast<void (*)()>(dlsym(library, "NRApplication_Terminate"));
            auto playSE = reinterpret_cast<int (*)(const void*, int, float, float)>(
                dlsym(library, "NRGameAudio_PlaySEMem"));
            if (!initialize || !terminate || !playSE || initialize() != 0) {
                return NotLoaded;
            }
            // Past the count from which the freeing runs on the library's thread.
            for (int i = 0; i < 20000; ++i) {
                if (playSE(wave.data(), static_cast<int>(wave.size()), 1.0f, 1.0f) != 0) {
                    return NotPlayed;
                }
            }
            terminate();
            return dlclose(library) == 0 ? Passed : NotUnloaded;
        });
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), Passed);
    }
}
