// What the audio exports share: the audio manager of the initialised
// interface, sounds made over a host's memory block, and the sound behind a
// handle.
#pragma once

#include "NRManager.h"

#include <Nerova/Audio/Sound.h>
#include <Nerova/Base/RefPtr.h>

namespace Nerova {

class AudioManagerImpl;
class GameAudio;

/// The audio manager, or InvalidOperationException when the interface is not
/// initialised (before NRApplication_InitializeAudio succeeded, after
/// terminate): no export reaches a missing manager.
AudioManagerImpl* requireAudioManager();
GameAudio* requireGameAudio();

/// A loaded sound over `size` bytes at `data`, with one reference for the
/// caller. `copy` takes the bytes into the sound; otherwise they are read in
/// place for as long as any sound made from them plays.
Sound* createSoundFromMemory(const void* data, int size, bool copy);

/// True when a memory block is acceptable: a size of 0 or more, and data
/// unless the size is 0.
inline bool isValidBlock(const void* data, int size) { return size >= 0 && (data || size == 0); }

/// Runs `body` with the sound of a handle. Handle 0 and entries without an
/// object (released or never issued) are refused as the host's mistake (-3,
/// the last error untouched); a handle outside the registry is -7.
template <typename Body>
NRResult withSound(NRHandle handle, Body body) noexcept
{
    if (handle == 0) {
        return NR_ERROR_ARGUMENT;
    }
    ObjectEntry* entry = NRManager::findObjectEntry(handle);
    if (entry && !entry->object) {
        return NR_ERROR_ARGUMENT;
    }
    return guarded([&]() -> NRResult {
        // Outside the registry: OutOfRangeException, recorded as the last error.
        auto* sound = dynamic_cast<Sound*>(NRManager::getObjectEntry(handle).object);
        if (!sound) {
            return NR_ERROR_ARGUMENT;
        }
        body(*sound);
        return NR_OK;
    });
}

} // namespace Nerova
