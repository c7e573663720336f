// Recognises the audio format of a byte stream from its own bytes.
#pragma once

#include <Nerova/Audio/AudioTypes.h>

namespace Nerova {

class Stream;

/// The format of the data in `stream`, which is expected at its start:
/// "RIFF" with "WAVE" at offset 8, "OggS", "MThd", a leading "ID3" or MPEG
/// frame sync, or else an ID3v1 "TAG" 128 bytes before the end. The stream
/// is left at offset 0 (untouched when it holds fewer than 4 bytes).
AudioFormatKind DetectAudioFormat(Stream* stream);

} // namespace Nerova
