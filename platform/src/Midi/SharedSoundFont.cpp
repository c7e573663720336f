#include "SharedSoundFont.h"

#include <NerovaSys/Base/MemoryRoom.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <new>
#include <vector>

namespace Nerova::Sys {

namespace {

constexpr const char* SystemFolder = "/usr/share/sounds/sf2";
constexpr const char* DefaultFileName = "default-GM.sf2";

// The cache of the loaded SoundFont and the folder it is looked for in.
struct Library {
    std::mutex mutex;
    std::string folder; // empty: the system's
    std::shared_ptr<SharedSoundFont> font;
    std::atomic<uint32_t> loads{0};
    std::string lastPath;
};

// Never destroyed, so a performance that outlives static destruction still
// finds its locks.
Library& library()
{
    static Library* instance = new Library;
    return *instance;
}

void discardLog(int, const char*, void*) { }

// FluidSynth writes its messages to the console by default; a game's console
// is not the place for them, and every failure reaches the caller as a status.
void silenceFluidLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, discardLog, nullptr);
    });
}

// What loading a SoundFont of `fileBytes` takes: its presets and samples
// come to almost twice the file, and the holder synth and the type system
// FluidSynth sets up on first use about a megabyte more. Out of memory
// FluidSynth and GLib write through null pointers or end the process, so
// this is asked of the heap first.
std::uint64_t loadingMemory(std::uint64_t fileBytes) { return 2 * fileBytes + 4 * 1024 * 1024; }

bool hasSf2Extension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    std::transform(
        ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".sf2";
}

bool isRegularFile(const std::string& path, std::uint64_t* size = nullptr)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// Read with the C library rather than std::filesystem, whose directory
// iterator ends the process when an entry's name finds no memory.
std::vector<std::string> candidates(const std::string& folder)
{
    std::vector<std::string> found;
    const std::string preferred = folder + "/" + DefaultFileName;
    if (isRegularFile(preferred)) found.push_back(preferred);
    std::vector<std::string> others;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    while (dir) {
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name == DefaultFileName || !hasSf2Extension(name)) continue;
        const std::string path = folder + "/" + name;
        if (isRegularFile(path)) others.push_back(path);
    }
    std::sort(others.begin(), others.end());
    found.insert(found.end(), others.begin(), others.end());
    return found;
}

// What readying a thread allocates (its pool and its own copy of the
// settings), with room to spare: the OpenMP runtime ends the process when
// that finds no memory.
constexpr std::uint64_t ThreadPreparationMemory = 256 * 1024;

using SetThreadCount = void (*)(int);

// The OpenMP runtime's own setter when FluidSynth was built with it (it is
// then loaded with FluidSynth), else null.
SetThreadCount openMpThreadCountSetter()
{
    static const SetThreadCount setter = []() -> SetThreadCount {
        void* runtime = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return runtime != nullptr ? reinterpret_cast<SetThreadCount>(dlsym(runtime, "omp_set_num_threads"))
                                  : nullptr;
    }();
    return setter;
}

// Made at load, so that no thread needs to make it under a shortage.
[[maybe_unused]] const bool kSetterFoundAtLoad = (openMpThreadCountSetter(), true);

} // namespace

bool SharedSoundFont::prepareThread()
{
    thread_local bool prepared = false;
    if (prepared) return true;
    if (!hasRoomFor(ThreadPreparationMemory)) return false;
    if (SetThreadCount setThreadCount = openMpThreadCountSetter()) setThreadCount(1);
    prepared = true;
    return true;
}

MidiResult SharedSoundFont::acquire(std::shared_ptr<SharedSoundFont>& font)
{
    Library& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    if (!lib.font) {
        silenceFluidLog();
        try {
            for (const std::string& path : candidates(lib.folder.empty() ? SystemFolder : lib.folder)) {
                std::uint64_t size = 0;
                if (!isRegularFile(path, &size)) continue;
                if (!prepareThread() || !hasRoomFor(loadingMemory(size))) return MidiStatus::OutOfMemory;
                lib.font = loadFrom(path);
                if (lib.font) break;
            }
        } catch (const std::bad_alloc&) {
            return MidiStatus::OutOfMemory;
        }
        if (!lib.font) return MidiStatus::NoSoundFont;
        ++lib.loads;
        lib.lastPath = lib.font->getPath();
    }
    font = lib.font;
    return MidiStatus::Ok;
}

std::shared_ptr<SharedSoundFont> SharedSoundFont::loadFrom(const std::string& path)
{
    if (!fluid_is_soundfont(path.c_str())) return nullptr;
    std::shared_ptr<SharedSoundFont> font(new SharedSoundFont);
    font->m_path = path;
    font->m_settings = new_fluid_settings();
    if (font->m_settings == nullptr) return nullptr;
    // The holder only owns the SoundFont: no effects, almost no voices, and
    // the samples not pinned in memory (a large General MIDI set would pin
    // a hundred megabytes).
    fluid_settings_setint(font->m_settings, "synth.polyphony", 1);
    fluid_settings_setint(font->m_settings, "synth.lock-memory", 0);
    fluid_settings_setint(font->m_settings, "synth.reverb.active", 0);
    fluid_settings_setint(font->m_settings, "synth.chorus.active", 0);
    bool loaded = false;
    {
        std::lock_guard<std::mutex> guard(synthLock());
        font->m_holder = new_fluid_synth(font->m_settings);
        const int id =
            font->m_holder != nullptr ? fluid_synth_sfload(font->m_holder, path.c_str(), 0) : FLUID_FAILED;
        if (id != FLUID_FAILED) font->m_sfont = fluid_synth_get_sfont_by_id(font->m_holder, id);
        loaded = font->m_sfont != nullptr;
    }
    // A failed font is deleted outside the lock, which its destructor takes.
    return loaded ? font : nullptr;
}

SharedSoundFont::~SharedSoundFont()
{
    std::lock_guard<std::mutex> guard(synthLock());
    if (m_holder != nullptr) delete_fluid_synth(m_holder); // deletes the SoundFont with it
    if (m_settings != nullptr) delete_fluid_settings(m_settings);
}

std::mutex& SharedSoundFont::synthLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

void SharedSoundFont::setFolder(const std::string& folder)
{
    Library& lib = library();
    std::shared_ptr<SharedSoundFont> dropped;
    {
        std::lock_guard<std::mutex> guard(lib.mutex);
        lib.folder = folder;
        dropped = std::move(lib.font);
    }
    // `dropped` is released here, outside the library's lock (its destructor
    // takes the synth lock).
}

uint32_t SharedSoundFont::loadCount() { return library().loads.load(); }

std::string SharedSoundFont::lastLoadedPath()
{
    Library& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    return lib.lastPath;
}

} // namespace Nerova::Sys
