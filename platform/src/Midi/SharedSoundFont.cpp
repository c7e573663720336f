#include "SharedSoundFont.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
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

bool hasSf2Extension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(
        ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".sf2";
}

std::vector<std::string> candidates(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    const fs::path dir(folder);
    std::error_code error;
    const fs::path preferred = dir / DefaultFileName;
    if (fs::is_regular_file(preferred, error)) found.push_back(preferred.string());
    std::vector<std::string> others;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path.filename() == DefaultFileName || !hasSf2Extension(path)) continue;
        std::error_code fileError;
        if (fs::is_regular_file(path, fileError)) others.push_back(path.string());
    }
    std::sort(others.begin(), others.end());
    found.insert(found.end(), others.begin(), others.end());
    return found;
}

} // namespace

MidiResult SharedSoundFont::acquire(std::shared_ptr<SharedSoundFont>& font)
{
    Library& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    if (!lib.font) {
        silenceFluidLog();
        try {
            for (const std::string& path : candidates(lib.folder.empty() ? SystemFolder : lib.folder)) {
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
