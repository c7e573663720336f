#pragma once

#include <cstdint>

namespace Nerova::Sys {

// Every failing call of the MIDI layer answers a negative 32-bit status, in
// the style of the COM result codes the engine carries in its exceptions, so
// a caller can raise it together with midiResultText().
using MidiResult = int32_t;

namespace MidiStatus {
inline constexpr MidiResult Ok = 0;
inline constexpr MidiResult Failed = int32_t(0x80004005u);
inline constexpr MidiResult OutOfMemory = int32_t(0x8007000Eu);
inline constexpr MidiResult InvalidArgument = int32_t(0x80070057u);
// The data is not a Standard MIDI File, or is damaged beyond use.
inline constexpr MidiResult InvalidFile = int32_t(0x8A320001u);
// A loop point or start point lies outside the segment.
inline constexpr MidiResult OutOfRange = int32_t(0x8A320002u);
// No General MIDI SoundFont could be found or loaded.
inline constexpr MidiResult NoSoundFont = int32_t(0x8A320003u);
// The synthesizer could not be created.
inline constexpr MidiResult SynthFailed = int32_t(0x8A320004u);
// The voice engine refused the performance's voice.
inline constexpr MidiResult VoiceFailed = int32_t(0x8A320005u);
} // namespace MidiStatus

inline constexpr bool midiSucceeded(MidiResult result) { return result >= 0; }
inline constexpr bool midiFailed(MidiResult result) { return result < 0; }

// A short English sentence for a status (ASCII, static storage), for the
// message of the exception a caller raises from it.
const char* midiResultText(MidiResult result);

} // namespace Nerova::Sys
