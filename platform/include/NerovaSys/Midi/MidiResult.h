#pragma once

#include <NerovaSys/Audio/AudioResult.h>

#include <cstdint>

namespace Nerova::Sys {

// The MIDI layer answers the voice engine's statuses (zero or positive is
// success, audioFailed() tells a failure), with causes of its own beside the
// common ones, so a caller raises either kind the same way, with
// midiResultText() as the message.
using MidiResult = AudioResult;

namespace MidiStatus {
inline constexpr MidiResult Ok = AudioStatus::Ok;
inline constexpr MidiResult Failed = AudioStatus::Failed;
inline constexpr MidiResult OutOfMemory = AudioStatus::OutOfMemory;
inline constexpr MidiResult InvalidArgument = AudioStatus::InvalidArgument;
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

// A short English sentence for a status (ASCII, static storage), for the
// message of the exception a caller raises from it.
const char* midiResultText(MidiResult result);

} // namespace Nerova::Sys
