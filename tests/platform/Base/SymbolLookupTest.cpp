// Stack capture and symbol lookup against this test program's own code.
#include <NerovaSys/Base/StackTrace.h>
#include <NerovaSys/Base/SymbolLookup.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Nerova::Sys;

namespace {

// Checks stack capture, and the lookup that turns a code address into a module, a function and a
// line, with this program's own functions as the known answers. Tests that need a known address
// call captureHere, which stores its line in g_captureLine, and pass the captured frames to the
// instance shared through lookup(). A capture has to come before any comparison with
// g_captureLine. The last test sets up an instance of its own that works without debug info.
int g_captureLine = 0;

// Not static, not inlined: a frame of its own at a known line.
[[gnu::noinline]] int captureHere(void** frames, int capacity)
{
    // The +1 names the line of the capture call, so the two statements must stay on adjacent
    // lines; one inserted between them would make the line checks fail.
    g_captureLine = __LINE__ + 1;
    const int count = captureStackBackTrace(0, capacity, frames);
    asm volatile("" ::: "memory"); // keeps the call from being a tail call
    return count;
}

SymbolLookup& lookup()
{
    // Function statics are initialized once, in this order, even when several threads arrive
    // together. The result is kept and checked on every call, so a failed start shows up in each
    // test that uses the lookup.
    static SymbolLookup instance;
    static const bool ready = instance.initialize();
    EXPECT_TRUE(ready);
    return instance;
}

std::string moduleOfThisProgram()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&captureHere), &info);
    // The loader may give a path, and only the part after the last slash is compared:
    // "build/tests" would become "tests".
    const char* slash = std::strrchr(info.dli_fname, '/');
    return slash != nullptr ? slash + 1 : info.dli_fname;
}

TEST(SymbolLookupTest, CaptureStartsAtTheCaller)
{
    void* frames[8] = {};
    const int count = captureHere(frames, 8);
    ASSERT_GE(count, 2);
    ASSERT_TRUE(lookup().hasDebugInfo());
    char name[256];
    std::uintptr_t displacement = 0;
    ASSERT_TRUE(lookup().findSymbol(frames[0], name, sizeof name, &displacement));
    EXPECT_STREQ(name, "(anonymous namespace)::captureHere");
    int line = 0;
    ASSERT_TRUE(lookup().findLine(frames[0], &line));
    EXPECT_EQ(line, g_captureLine);
    // The displacement is the distance from the function's own start.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frames[0]) - displacement,
        reinterpret_cast<std::uintptr_t>(&captureHere));
    // The second frame is the caller, here the TestBody method of the class that the TEST macro
    // builds from the suite and test names.
    ASSERT_TRUE(lookup().findSymbol(frames[1], name, sizeof name, &displacement));
    EXPECT_STREQ(name, "(anonymous namespace)::SymbolLookupTest_CaptureStartsAtTheCaller_Test::TestBody");
}

TEST(SymbolLookupTest, CaptureHonoursSkipAndCapacity)
{
    void* all[16] = {};
    const int count = captureStackBackTrace(0, 16, all);
    ASSERT_GE(count, 3);
    void* skipped[16] = {};
    // The counts differ by one only while the whole stack fits in 16 entries: 15 frames give 15
    // and 14, but 17 would give 16 both times.
    EXPECT_EQ(captureStackBackTrace(1, 16, skipped), count - 1);
    // Same callers, one frame further out (the first frame's address moves
    // with the call site, the outer ones do not).
    EXPECT_EQ(skipped[1], all[2]);
    void* two[2] = {};
    // At least three frames were found above, so the capacity is what cuts this to 2. No capacity
    // or no array yields 0.
    EXPECT_EQ(captureStackBackTrace(0, 2, two), 2);
    EXPECT_EQ(captureStackBackTrace(0, 0, two), 0);
    EXPECT_EQ(captureStackBackTrace(0, 4, nullptr), 0);
}

TEST(SymbolLookupTest, ModuleIsTheFileNameOfTheLoadedObject)
{
    void* frames[4] = {};
    ASSERT_GE(captureHere(frames, 4), 1);
    char name[256];
    ASSERT_TRUE(lookup().findModule(frames[0], name, sizeof name));
    EXPECT_EQ(std::string(name), moduleOfThisProgram());
    // A C library function (one no sanitizer replaces): its module is the
    // C library.
    ASSERT_TRUE(
        lookup().findModule(reinterpret_cast<const char*>(&gnu_get_libc_version) + 1, name, sizeof name));
    // rfind with position 0 can match only at the start, so this is a prefix test that accepts any
    // version suffix, such as "libc.so.6".
    EXPECT_EQ(std::string(name).rfind("libc.so", 0), 0u) << name;
}

TEST(SymbolLookupTest, UnknownAddressesAndCutNames)
{
    // A local variable's address lies in no loaded module, so all three lookups must report
    // failure.
    const int onTheStack = 0;
    char name[256] = "unchanged";
    std::uintptr_t displacement = 0;
    int line = 0;
    EXPECT_FALSE(lookup().findModule(&onTheStack, name, sizeof name));
    EXPECT_FALSE(lookup().findSymbol(&onTheStack, name, sizeof name, &displacement));
    EXPECT_FALSE(lookup().findLine(&onTheStack, &line));
    EXPECT_FALSE(lookup().findModule(nullptr, name, sizeof name));

    void* frames[2] = {};
    ASSERT_GE(captureHere(frames, 2), 1);
    char small[8];
    ASSERT_TRUE(lookup().findSymbol(frames[0], small, sizeof small, &displacement));
    // Eight bytes hold seven characters and the terminator. A name cut to fit still counts as
    // found.
    EXPECT_STREQ(small, "(anonym");
}

TEST(SymbolLookupTest, ModulesLoadedLaterAreFound)
{
    // libz is not linked into this program; it is found once loaded.
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    void* function = dlsym(library, "crc32");
    ASSERT_NE(function, nullptr);
    char name[256];
    ASSERT_TRUE(lookup().findModule(static_cast<char*>(function) + 1, name, sizeof name));
    EXPECT_EQ(std::string(name).rfind("libz.so", 0), 0u) << name;
    std::uintptr_t displacement = 0;
    ASSERT_TRUE(lookup().findSymbol(static_cast<char*>(function) + 1, name, sizeof name, &displacement));
    EXPECT_STREQ(name, "crc32");
    EXPECT_EQ(displacement, 1u);
    // Closed last, because the address is sure to stay mapped only while the handle is held.
    dlclose(library);
}

TEST(SymbolLookupTest, LookupsFromManyThreadsAgree)
{
    // Captured once before the threads start, which then only read it. Calling captureHere inside
    // them would race on g_captureLine.
    void* frames[4] = {};
    ASSERT_GE(captureHere(frames, 4), 1);
    std::vector<std::thread> threads;
    // Each thread writes just its own element, so no lock is needed. A 0 left over means that
    // thread never completed a lookup, and fails the comparison after the joins.
    std::vector<int> lines(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                char name[256];
                std::uintptr_t displacement = 0;
                int line = 0;
                if (lookup().findSymbol(frames[0], name, sizeof name, &displacement) &&
                    lookup().findLine(frames[0], &line)) {
                    lines[t] = line;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int line : lines) {
        EXPECT_EQ(line, g_captureLine);
    }
}

TEST(SymbolLookupTest, UndecoratedNamesDropParametersAndSuffixes)
{
    // Cutting the parameter list must leave the parentheses of operator() alone, and a template
    // function keeps the return type its mangled name encodes. Text that does not demangle comes
    // back unchanged.
    const struct {
        const char* mangled;
        const char* expected;
    } cases[] = {
        {"_ZN6Nerova9Exception4copyEv", "Nerova::Exception::copy"},
        {"_ZNK6Nerova9Exception10getMessageEv", "Nerova::Exception::getMessage"},
        {"_ZN6Nerova3Sys12SymbolLookup10findSymbolEPKvPcmPm", "Nerova::Sys::SymbolLookup::findSymbol"},
        {"_ZN3FooclEi", "Foo::operator()"},
        {"_ZN3Foo3barEv.cold", "Foo::bar"},
        {"_Z4sortIiEvPT_S1_", "void sort<int>"},
        {"main", "main"},
        {"_Znot a name", "_Znot a name"},
    };
    for (const auto& c : cases) {
        char name[256];
        undecorateSymbolName(c.mangled, name, sizeof name);
        EXPECT_STREQ(name, c.expected) << c.mangled;
    }
}

/// What the loader's tables tell of `frame` (a frame of this program) and of
/// an exported function of a shared library: the modules and the export's
/// name, no line.
void expectTheLoadersAnswers(SymbolLookup& lookup, void* frame)
{
    char name[256];
    ASSERT_TRUE(lookup.findModule(frame, name, sizeof name));
    EXPECT_EQ(std::string(name), moduleOfThisProgram());
    int line = 0;
    EXPECT_FALSE(lookup.findLine(frame, &line));
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    const char* function = static_cast<const char*>(dlsym(library, "crc32"));
    std::uintptr_t displacement = 0;
    EXPECT_TRUE(lookup.findSymbol(function + 4, name, sizeof name, &displacement));
    EXPECT_STREQ(name, "crc32");
    EXPECT_EQ(displacement, 4u);
    dlclose(library);
}

TEST(SymbolLookupTest, WithoutLibdwTheLoaderStillNamesModulesAndExports)
{
    SymbolLookup loaderOnly;
    ASSERT_TRUE(loaderOnly.initializeWithoutDebugInfoForTesting());
    EXPECT_FALSE(loaderOnly.hasDebugInfo());
    void* frames[2] = {};
    ASSERT_GE(captureHere(frames, 2), 1);
    expectTheLoadersAnswers(loaderOnly, frames[0]);
}

TEST(SymbolLookupTest, ShortOfMemoryOnlyTheLoaderAnswersAndNothingIsKept)
{
    // libdw ends the process when it cannot allocate: with no room for it
    // (an impossible reserve here), it is not asked.
    SymbolLookup shortOfMemory;
    ASSERT_TRUE(shortOfMemory.initialize());
    ASSERT_TRUE(shortOfMemory.hasDebugInfo());
    shortOfMemory.setHeadroomForTesting(std::size_t{1} << 62);
    void* frames[2] = {};
    ASSERT_GE(captureHere(frames, 2), 1);
    expectTheLoadersAnswers(shortOfMemory, frames[0]);

    // The short answers were not kept: with room again the same address is
    // described in full.
    shortOfMemory.setHeadroomForTesting(0);
    int line = 0;
    ASSERT_TRUE(shortOfMemory.findLine(frames[0], &line));
    EXPECT_EQ(line, g_captureLine);
    char name[256];
    std::uintptr_t displacement = 0;
    ASSERT_TRUE(shortOfMemory.findSymbol(frames[0], name, sizeof name, &displacement));
    EXPECT_STREQ(name, "(anonymous namespace)::captureHere");
}

} // namespace
