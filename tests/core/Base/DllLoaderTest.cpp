/*
 * Checks that the loader releases a module in its destructor and in reset(), by asking the system
 * afterwards whether the library is still loaded.
 */
#include <Nerova/Base/DllLoader.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace Nerova;

namespace {

// A library this test binary does not link, so only the holder keeps it.
constexpr const char* ModuleName = "libatm.so.1";

bool isModuleLoaded()
{
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference. Without the dlclose below, the
    // probe itself would keep the library loaded.
    void* probe = dlopen(ModuleName, RTLD_NOW | RTLD_NOLOAD);
    if (probe) {
        dlclose(probe);
    }
    return probe != nullptr;
}

} // namespace

TEST(DllLoader, FreesTheHeldModule)
{
    void* module = dlopen(ModuleName, RTLD_NOW);
    if (!module) {
        GTEST_SKIP() << ModuleName << " is not installed";
    }
    ASSERT_FALSE(DllLoader().isLoaded());
    {
        DllLoader loader(module);
        EXPECT_TRUE(loader.isLoaded());
        EXPECT_TRUE(isModuleLoaded());
    }
    EXPECT_FALSE(isModuleLoaded());

    DllLoader loader(dlopen(ModuleName, RTLD_NOW));
    loader.reset();
    EXPECT_FALSE(loader.isLoaded());
    EXPECT_FALSE(isModuleLoaded());
}
