#pragma once

#include <NerovaSys/Midi/MidiResult.h>

#include <fluidsynth.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Nerova::Sys {

// The process's General MIDI SoundFont, loaded once and played by every
// performance's synthesizer.
//
// FluidSynth loads the file into a SoundFont object owned by one holder synth
// that never plays; each performance's synth adds that same object to its
// SoundFont stack (and removes it again before it is deleted), so the
// presets and the sample data exist once in the process however many
// performances play. Because the synths then share that object's state, every
// call into any of them is made under one process-wide lock, synthLock().
class SharedSoundFont {
public:
    // The loaded SoundFont, loading it on first use: default-GM.sf2 in the
    // system's SoundFont folder, else the other .sf2 files there in name
    // order. NoSoundFont when none loads; a later call looks again.
    static MidiResult acquire(std::shared_ptr<SharedSoundFont>& font);
    // The lock every synthesizer call is made under.
    static std::mutex& synthLock();
    // Readies the calling thread for FluidSynth's calls that run parallel
    // sections (rendering, loading samples): they run on this thread alone.
    // By default each thread that renders would get a team of one worker
    // per processor, each spinning on its own stack, and the thread's first
    // section under a memory shortage would end the process. False when
    // the thread is not ready and there is no memory to make it so: the
    // call must not be made.
    static bool prepareThread();

    // Test hooks (see MidiTestHooks): the folder searched from now on, empty
    // for the system's; changing it forgets the loaded SoundFont (synths that
    // hold it keep it).
    static void setFolder(const std::string& folder);
    static uint32_t loadCount();
    static std::string lastLoadedPath();

    SharedSoundFont(const SharedSoundFont&) = delete;
    SharedSoundFont& operator=(const SharedSoundFont&) = delete;
    ~SharedSoundFont();

    fluid_sfont_t* get() const { return m_sfont; }
    const std::string& getPath() const { return m_path; }

private:
    SharedSoundFont() = default;
    static std::shared_ptr<SharedSoundFont> loadFrom(const std::string& path);

    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_holder = nullptr;
    fluid_sfont_t* m_sfont = nullptr;
    std::string m_path;
};

} // namespace Nerova::Sys
