// The configuration record the host fills through the C interface's setters
// before start-up. The application takes a copy when it is created, so later
// changes never reach a running engine.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/String.h>

#include <cstdint>

namespace Nerova {

struct ArchiveSetting {
    String path;
    String password;
};

struct ApplicationSettings {
    bool ApplicationLogEnabled = false;
    bool ConsoleEnabled = false;
    Array<ArchiveSetting> ArchiveList;
    /// The file manager's search order as the host passed it: 0 archives
    /// first, 1 directory first (the default), anything else archives only.
    std::int32_t FileAccessPriority = 1;
    // Kept in place for the record's layout; nothing reads them.
    std::int32_t Reserved0 = 0;
    std::int32_t Reserved1 = 1;
    /// The host's window, opaque; null when none was given.
    void* UserWindowHandle = nullptr;
    std::int32_t Reserved2 = 0;
    /// Released audio streams the cache keeps for reuse.
    std::int32_t SoundCacheCapacity = 32;
    /// Memory limit of the cache in bytes; 0 is no limit.
    std::int32_t SoundCacheMemorySize = 0;
    std::int32_t DirectMusicMode = 0;
    float DirectMusicReverbLevel = 0.75f;
};

} // namespace Nerova
