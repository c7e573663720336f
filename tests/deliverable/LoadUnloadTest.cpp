// Each deliverable loads, builds its load-time records, and unloads again,
// twice in one process: under the sanitizers this shows that exit undoes
// the registrations completely and touches nothing that is gone.
#include <gtest/gtest.h>

#include <dlfcn.h>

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
