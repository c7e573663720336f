/*
 * Passes each call straight to the process-wide state of SharedSoundFont.
 */
#include <NerovaSys/Midi/MidiTestHooks.h>

#include "SharedSoundFont.h"

namespace Nerova::Sys {

// Also drops the cached font, so the next acquire searches again.
void MidiTestHooks::setSoundFontFolder(const std::string& folder) { SharedSoundFont::setFolder(folder); }

// An empty name selects the system folder.
void MidiTestHooks::clearSoundFontFolder() { SharedSoundFont::setFolder(std::string()); }

uint32_t MidiTestHooks::soundFontLoadCount() { return SharedSoundFont::loadCount(); }

std::string MidiTestHooks::loadedSoundFontPath() { return SharedSoundFont::lastLoadedPath(); }

} // namespace Nerova::Sys
