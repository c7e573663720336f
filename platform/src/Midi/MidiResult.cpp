/*
 * Turns a status code into a fixed English sentence by searching a small table, with a fallback
 * chosen by sign for codes the table lacks.
 */
#include <NerovaSys/Midi/MidiResult.h>

namespace Nerova::Sys {

namespace {

struct StatusText {
    MidiResult status;
    const char* text;
};

constexpr StatusText statusTexts[] = {
    {MidiStatus::Ok, "The operation completed successfully."},
    {MidiStatus::Failed, "The MIDI operation failed."},
    {MidiStatus::OutOfMemory, "Not enough memory for the MIDI performance."},
    {MidiStatus::InvalidArgument, "An argument of the MIDI call is invalid."},
    {MidiStatus::InvalidFile, "The data is not a valid Standard MIDI File."},
    {MidiStatus::OutOfRange, "The time lies outside the MIDI segment."},
    {MidiStatus::NoSoundFont,
        "No General MIDI SoundFont was found (looked for default-GM.sf2 and other .sf2 files in the "
        "system's SoundFont folder)."},
    {MidiStatus::SynthFailed, "The MIDI synthesizer could not be created."},
    {MidiStatus::VoiceFailed, "The voice engine could not make a voice for the MIDI performance."},
};

} // namespace

// The text is a string literal, so the caller never frees it and it stays valid for the whole run.
const char* midiResultText(MidiResult result)
{
    for (const StatusText& entry : statusTexts)
        if (entry.status == result) return entry.text;
    // An unlisted code of zero or above still reads as success, a negative one as an unknown
    // error.
    return result >= 0 ? "The operation completed successfully." : "Unknown MIDI error.";
}

} // namespace Nerova::Sys
