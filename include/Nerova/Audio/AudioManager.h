// What the audio manager is created from, and the process-wide current
// manager that Sounds made from a path or memory and the listener find.
#pragma once

#include <cstdint>

namespace Nerova {

class AudioManagerImpl;
class FileManager;

struct AudioManagerSettings {
    /// Opens sound files and runs the asynchronous loads; no reference held.
    FileManager* fileManager = nullptr;
    /// Released audio streams the cache keeps for reuse.
    int cacheCount = 32;
    /// Memory limit of that cache, 0 for none. Audio streams report no
    /// memory size, so in practice only the count limits the cache.
    int cacheMemorySize = 0;
    /// 0 runs without the MIDI synthesizer.
    int directMusicMode = 0;
    /// The main window the MIDI device asks for, or null.
    void* window = nullptr;
    float reverbLevel = 0.75f;
};

/// The manager made last and not yet finalised, or null.
AudioManagerImpl* GetCurrentAudioManager() noexcept;

} // namespace Nerova
