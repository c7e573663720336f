// Small pieces the decoders share.
#pragma once

#include <Nerova/Audio/AudioTypes.h>

#include <NerovaSys/Audio/PcmFormat.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

class Stream;

namespace DecoderSupport {

/// Reads until `size` bytes are in or the stream has no more (a stream may
/// return fewer bytes than asked before its end); returns the bytes read.
std::size_t readFully(Stream& stream, void* buffer, std::size_t size);

/// The answer of a decoder whose data defines no loop: (0, 0).
void noLoopRange(std::uint32_t* begin, std::uint32_t* length);

/// The voice engine's description of decoded PCM: tag 1 is integer, tag 3
/// float. False for any other tag, which has no samples the engine knows.
bool toPcmFormat(const WaveFormat& format, Sys::PcmFormat& pcm);

/// True when the voice engine can make a voice for the format. Decoders
/// refuse anything else when the data is loaded, so that a sound which can
/// never play fails at once with a reason instead of at its first play.
bool isPlayable(const WaveFormat& format);

/// The largest streaming buffer: one second of the richest format the voice
/// engine plays (its highest rate, all its channels, 32-bit samples).
constexpr std::uint32_t MaxBytesPerSecond = Sys::PcmFormat::MaxRate * Sys::PcmFormat::MaxChannels * 4;

} // namespace DecoderSupport
} // namespace Nerova
