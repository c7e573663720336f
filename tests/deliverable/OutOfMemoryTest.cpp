// A host that runs out of memory: each deliverable is loaded into a child
// process as a binding loads it (so every thread makes its share of the
// library's thread-local data on first use), its address space is capped,
// and everything under the cap is taken, then given back a little at a
// time while the host keeps loading. Memory thus runs out at ever later
// points of a load: on the host's thread, on the I/O thread, on the polling
// thread. The host must live through it, read only success or the
// out-of-memory code, and load again once memory is back.
#include "support/AudioFixtures.h"
#include "support/MidiFileWriter.h"
#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace Nerova::Fixtures;

constexpr int Ok = 0;
constexpr int OutOfMemory = -6;
// A failed call of the MIDI layer, out of memory as for any other reason: a
// COM error carrying the layer's status, as the system's call would give.
constexpr int ComError = -17;

const char* const deliverables[] = {NEROVA_DELIVERABLE_WIDE, NEROVA_DELIVERABLE_NARROW};

// The exports the scenarios call, looked up in the loaded deliverable. Paths
// are NUL-terminated units of the flavour's width.
struct Exports {
    int (*initialize)();
    void (*terminate)();
    int (*createSound)(const void* path, int* handle);
    int (*createSoundFromMemory)(const void* data, int size, int* handle);
    int (*play)(int handle);
    int (*getSamplingRate)(int handle, int* rate);
    int (*release)(int handle);
    int (*playSEFromMemory)(const void* data, int size, float volume, float pitch);
    void (*setDirectMusicMode)(int mode);
    void (*setUserWindowHandle)(void* window);

    bool load(void* library)
    {
        bool found = true;
        auto get = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            found = found && function != nullptr;
        };
        get(initialize, "NRApplication_InitializeAudio");
        get(terminate, "NRApplication_Terminate");
        get(createSound, "NRSound_Create");
        get(createSoundFromMemory, "NRSound_CreateMem");
        get(play, "NRSound_Play");
        get(getSamplingRate, "NRSound_GetSamplingRate");
        get(release, "NRObject_Release");
        get(playSEFromMemory, "NRGameAudio_PlaySEMem");
        get(setDirectMusicMode, "NRConfig_SetDirectMusicMode");
        get(setUserWindowHandle, "NRConfig_SetUserWindowHandle");
        return found;
    }
};

/// A path in the flavour's text: UTF-16 units for the wide deliverable.
std::vector<std::uint8_t> pathText(const std::string& path, bool wide)
{
    std::vector<std::uint8_t> text;
    for (char c : path) {
        text.push_back(static_cast<std::uint8_t>(c));
        if (wide) {
            text.push_back(0);
        }
    }
    text.insert(text.end(), wide ? 2 : 1, 0);
    return text;
}

// Exit codes of the child.
enum ChildResult {
    Passed = 0,
    NotLoaded = 10,
    NotInitialised,
    NoOutOfMemorySeen,
    UnexpectedCode,
    NoLoadAfterwards,
    NoThread,
};

// The MIDI forms load the SoundFont and make synthesizers while memory runs
// short: the libraries under them do not check their allocations.
// Ogg data decodes through a library that does not check its allocations
// either, here on a host thread first made under the cap: the allocator
// finds no heap of its own for it, and maps a page for every block.
enum class Scenario {
    LoadsFromMemory,
    LoadsFromFiles,
    OggLoadsOnANewThread,
    StartUp,
    MidiStartUp,
    MidiLoadsFromMemory
};

/// A few notes of MIDI, played by a synthesizer of its own each time.
Bytes midiTune()
{
    MidiFileWriter midi(480);
    const std::size_t track = midi.addTrack();
    midi.tempo(track, 0, 500000).programChange(track, 0, 0, 0);
    for (std::uint8_t key : {60, 64, 67}) {
        midi.noteOn(track, 0, 0, key, 100).noteOff(track, 240, 0, key);
    }
    return midi.bytes();
}

/// What the host reads for a file sound once its load has ended: the load's
/// error, or success once the data is known.
int endOfLoad(const Exports& nr, int handle)
{
    int code = Ok;
    for (int tries = 0; tries < 5000; ++tries) {
        int rate = 0;
        code = nr.getSamplingRate(handle, &rate);
        if (code != Ok || rate != 0) {
            return code;
        }
        usleep(200);
    }
    return code;
}

/// Starts the engine while memory runs short: every failed start-up says
/// out of memory, and a start-up with enough memory succeeds.
int startUpShort(const Exports& nr)
{
    MemoryHog hog;
    setAddressSpaceLimit(addressSpaceInUse() + 96u * 1024 * 1024);
    hog.takeEverything();
    bool outOfMemory = false;
    int code = OutOfMemory;
    while (code == OutOfMemory && hog.giveBack(64 * 1024)) {
        code = nr.initialize();
        outOfMemory = outOfMemory || code == OutOfMemory;
    }
    hog.giveBack(~std::size_t{0});
    setAddressSpaceLimit(0);
    if (code != Ok && code != OutOfMemory) {
        std::fprintf(stderr, "start-up: code %d\n", code);
        return UnexpectedCode;
    }
    if (code != Ok && nr.initialize() != Ok) {
        return NotInitialised;
    }
    return outOfMemory ? Passed : NoOutOfMemorySeen;
}

/// Loads sound after sound while memory runs short; every code must be
/// success or out of memory.
int loadShort(const Exports& nr, Scenario scenario, const Bytes& data,
    const std::vector<std::vector<std::uint8_t>>& paths, int attempts)
{
    std::vector<int> handles;
    handles.reserve(static_cast<std::size_t>(attempts));
    MemoryHog hog;
    // The new thread is made before the cap, while its stack finds room (the
    // library's own threads may map a heap of their own at any moment), but
    // allocates nothing before everything is taken.
    std::atomic<bool> go{false};
    int result = NoOutOfMemorySeen;
    auto attempt = [&](int i) {
        int handle = 0;
        int code;
        const bool fromFiles = scenario == Scenario::LoadsFromFiles;
        if (fromFiles) {
            code = nr.createSound(paths[static_cast<std::size_t>(i)].data(), &handle);
        } else if (i % 4 == 3 && scenario != Scenario::MidiLoadsFromMemory) {
            // The game-audio form: the engine keeps the sound itself.
            code = nr.playSEFromMemory(data.data(), static_cast<int>(data.size()), 1.0f, 1.0f);
        } else {
            code = nr.createSoundFromMemory(data.data(), static_cast<int>(data.size()), &handle);
        }
        if (code == Ok && handle != 0) {
            handles.push_back(handle);
            nr.play(handle);
            if (fromFiles) {
                code = endOfLoad(nr, handle);
            }
            if (scenario == Scenario::OggLoadsOnANewThread) {
                // Let go at once, as a game lets go of a sound it played:
                // the next load finds the same heap as this one.
                nr.release(handle);
                handles.pop_back();
            }
        }
        const bool midiLayer = scenario == Scenario::MidiLoadsFromMemory && code == ComError;
        if (code == OutOfMemory || midiLayer) {
            result = result == NoOutOfMemorySeen ? Passed : result;
        } else if (code != Ok) {
            std::fprintf(stderr, "attempt %d: code %d\n", i, code);
            result = UnexpectedCode;
        }
        hog.giveBack(4 * 1024);
    };
    auto attemptAll = [&] {
        for (int i = 0; i < attempts && result != UnexpectedCode; ++i) {
            attempt(i);
        }
    };
    struct Start {
        std::atomic<bool>* go;
        decltype(attemptAll)* body;
    } start{&go, &attemptAll};
    auto run = [](void* argument) -> void* {
        auto* start = static_cast<Start*>(argument);
        while (!start->go->load()) {
            sched_yield();
        }
        (*start->body)();
        return nullptr;
    };
    pthread_t thread;
    const bool onNewThread = scenario == Scenario::OggLoadsOnANewThread;
    if (onNewThread && pthread_create(&thread, nullptr, run, &start) != 0) {
        return NoThread;
    }
    setAddressSpaceLimit(addressSpaceInUse() + 32u * 1024 * 1024);
    hog.takeEverything();
    if (onNewThread) {
        go = true;
        pthread_join(thread, nullptr);
    } else {
        attemptAll();
    }
    for (int handle : handles) {
        nr.release(handle);
    }
    hog.giveBack(~std::size_t{0});
    setAddressSpaceLimit(0);
    return result;
}

int runHost(const char* deliverable, Scenario scenario, const std::string& directory)
{
    setenv("SDL_AUDIODRIVER", "nerova-tests-no-device", 1);
    void* library = dlopen(deliverable, RTLD_NOW | RTLD_LOCAL);
    Exports nr{};
    if (library == nullptr || !nr.load(library)) {
        return NotLoaded;
    }
    const bool wide = std::strstr(deliverable, "x86uMT") != nullptr;
    // Decoded to 88 KB: played from memory.
    const Bytes wave = makeWave(sine(440, 1.0, 22050, 2));
    const bool midi = scenario == Scenario::MidiStartUp || scenario == Scenario::MidiLoadsFromMemory;
    if (midi) {
        nr.setDirectMusicMode(1);
        // Any handle that is no window of the engine's stands for the host's.
        static int window;
        nr.setUserWindowHandle(&window);
    }
    int result;
    if (scenario == Scenario::StartUp || scenario == Scenario::MidiStartUp) {
        result = startUpShort(nr);
    } else if (nr.initialize() != Ok) {
        return NotInitialised;
    } else {
        constexpr int Attempts = 400;
        std::vector<std::vector<std::uint8_t>> paths;
        if (scenario == Scenario::LoadsFromFiles) {
            const std::string original = directory + "/tone.wav";
            std::ofstream(original, std::ios::binary)
                .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
            // Each its own path, so that nothing is shared through the cache.
            for (int i = 0; i < Attempts; ++i) {
                const std::string link = directory + "/tone" + std::to_string(i) + ".wav";
                std::filesystem::create_symlink(original, link);
                paths.push_back(pathText(link, wide));
            }
        }
        const Bytes data = midi                          ? midiTune()
            : scenario == Scenario::OggLoadsOnANewThread ? makeOgg(sine(440, 1.0, 44100, 2))
                                                         : wave;
        result = loadShort(nr, scenario, data, paths, Attempts);
    }
    if (result != Passed) {
        return result;
    }
    // The engine works again once memory is back.
    int handle = 0;
    if (nr.createSoundFromMemory(wave.data(), static_cast<int>(wave.size()), &handle) != Ok ||
        nr.play(handle) != Ok) {
        return NoLoadAfterwards;
    }
    nr.release(handle);
    nr.terminate();
    return Passed;
}

class OutOfMemoryTest : public ::testing::TestWithParam<Scenario> { };

TEST_P(OutOfMemoryTest, HostLivesAndReadsTheOutOfMemoryCode)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    for (const char* deliverable : deliverables) {
        SCOPED_TRACE(deliverable);
        char pattern[] = "/tmp/nerova-oom-XXXXXX";
        const std::string directory = mkdtemp(pattern);
        const int status = runInChild([&] { return runHost(deliverable, GetParam(), directory); });
        std::filesystem::remove_all(directory);
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFEXITED(status)) << "the host was killed by signal " << WTERMSIG(status);
        // 127 and 1: the loader or a library ended the process for want of memory.
        EXPECT_EQ(WEXITSTATUS(status), Passed);
    }
}

std::string scenarioName(const ::testing::TestParamInfo<Scenario>& info)
{
    const char* const names[] = {"LoadsFromMemory", "LoadsFromFiles", "OggLoadsOnANewThread", "StartUp",
        "MidiStartUp", "MidiLoadsFromMemory"};
    return names[static_cast<int>(info.param)];
}

// A host that loads the library while memory runs short: the cap stands
// before the library is loaded, at points two pages apart from where the
// loader can no longer map it to past where its load-time objects, the C++
// runtime's reserve for raising and the first start-up are all made. The
// load is refused, or the library starts or says out of memory; once memory
// is back it starts in any case.
enum LoadResult { Loaded = 0, Refused, StartedWrongly, NoStartAfterwards };

int loadUnderCap(const char* deliverable, std::uint64_t room)
{
    setenv("SDL_AUDIODRIVER", "nerova-tests-no-device", 1);
    setAddressSpaceLimit(addressSpaceInUse() + room);
    void* library = dlopen(deliverable, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        setAddressSpaceLimit(0);
        return Refused;
    }
    Exports nr{};
    if (!nr.load(library)) {
        return StartedWrongly;
    }
    int code = nr.initialize();
    setAddressSpaceLimit(0);
    if (code != Ok && code != OutOfMemory) {
        return StartedWrongly;
    }
    if (code == OutOfMemory) {
        code = nr.initialize();
    }
    if (code != Ok) {
        return NoStartAfterwards;
    }
    nr.terminate();
    return Loaded;
}

TEST(LoadWhileMemoryRunsShort, HostLivesAndTheLibraryStartsOnceMemoryIsBack)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    for (const char* deliverable : deliverables) {
        SCOPED_TRACE(deliverable);
        auto outcome = [&](std::uint64_t room) {
            const int status = runInChild([&] { return loadUnderCap(deliverable, room); });
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        };
        // The least room in which the loader maps the library, to a page.
        std::uint64_t refused = 0;
        std::uint64_t loads = 256u * 1024 * 1024;
        ASSERT_NE(outcome(loads), Refused);
        while (loads - refused > 4096) {
            const std::uint64_t middle = (refused + loads) / 2 / 4096 * 4096;
            (outcome(middle) == Refused ? refused : loads) = middle;
        }
        int lived = 0;
        for (std::uint64_t room = loads - 16 * 1024; room < loads + 256 * 1024; room += 8 * 1024) {
            const int result = outcome(room);
            EXPECT_TRUE(result == Loaded || result == Refused)
                << "room " << room / 1024 << " KB: " << (result >= 128 ? "killed by signal " : "result ")
                << (result >= 128 ? result - 128 : result);
            lived += result == Loaded || result == Refused;
        }
        EXPECT_GT(lived, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryRunsShort, OutOfMemoryTest,
    ::testing::Values(Scenario::LoadsFromMemory, Scenario::LoadsFromFiles, Scenario::OggLoadsOnANewThread,
        Scenario::StartUp, Scenario::MidiStartUp, Scenario::MidiLoadsFromMemory),
    scenarioName);

} // namespace
