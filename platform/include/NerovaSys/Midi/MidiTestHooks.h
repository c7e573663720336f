#pragma once

#include <cstdint>
#include <string>

namespace Nerova::Sys {

// Test-only controls of the MIDI layer. Nothing in the shipped behaviour sets
// them: by default the General MIDI SoundFont is looked for in the system's
// SoundFont folder.
class MidiTestHooks {
public:
    // The folder the SoundFont is looked for in from now on (a missing folder
    // makes creating a performance fail with NoSoundFont). The loaded
    // SoundFont is forgotten; performances that hold it keep it.
    static void setSoundFontFolder(const std::string& folder);
    static void clearSoundFontFolder();
    // How often a SoundFont file has been loaded in this process, and the
    // file loaded last (empty before any).
    static uint32_t soundFontLoadCount();
    static std::string loadedSoundFontPath();
};

} // namespace Nerova::Sys
