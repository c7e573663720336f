#include <Nerova/Audio/DetectAudioFormat.h>

#include "DecoderSupport.h"

#include <Nerova/Audio/Mp3Decoder.h>
#include <Nerova/IO/Stream.h>

#include <NerovaSys/Codec/Mp3FrameHeader.h>

#include <cstdint>
#include <cstring>

namespace Nerova {

namespace {

// Reads `size` bytes; false when the stream has fewer.
bool readExactly(Stream& stream, std::uint8_t* buffer, std::size_t size)
{
    return DecoderSupport::readFully(stream, buffer, size) == size;
}

AudioFormatKind detectFromBytes(Stream& stream)
{
    std::uint8_t magic[4] = {};
    if (!readExactly(stream, magic, 4)) {
        return AudioFormatKind::Unrecognized;
    }
    const bool riff = std::memcmp(magic, "RIFF", 4) == 0;
    if (riff) {
        stream.seek(4, SeekOrigin::Current);
        std::uint8_t form[4] = {};
        if (readExactly(stream, form, 4) && std::memcmp(form, "WAVE", 4) == 0) {
            return AudioFormatKind::Wave;
        }
    } else if (std::memcmp(magic, "OggS", 4) == 0) {
        return AudioFormatKind::Ogg;
    } else if (std::memcmp(magic, "MThd", 4) == 0) {
        return AudioFormatKind::Midi;
    } else if (std::memcmp(magic, "ID3", 3) == 0 || (magic[0] == 0xFF && (magic[1] & 0xE0) == 0xE0)) {
        return AudioFormatKind::Mp3;
    }
    // MPEG data without a tag in front carries no magic of its own; an ID3v1
    // trailer marks it.
    stream.seek(-128, SeekOrigin::End);
    std::uint8_t tag[3] = {};
    if (readExactly(stream, tag, 3) && std::memcmp(tag, "TAG", 3) == 0) {
        return AudioFormatKind::Mp3;
    }
    // Nor does MPEG data behind a few stray bytes: frames that confirm each
    // other near the start mark it. Other RIFF forms (which may well hold
    // MPEG frames) stay what they are.
    Sys::Mp3FrameHeader first;
    if (!riff &&
        Mp3Decoder::findFirstFrame(stream, 0, static_cast<std::uint64_t>(stream.getLength()), first)) {
        return AudioFormatKind::Mp3;
    }
    return AudioFormatKind::Unrecognized;
}

} // namespace

AudioFormatKind DetectAudioFormat(Stream* stream)
{
    if (stream == nullptr || stream->getLength() < 4) {
        return AudioFormatKind::Unrecognized;
    }
    const AudioFormatKind kind = detectFromBytes(*stream);
    stream->seek(0, SeekOrigin::Begin);
    return kind;
}

} // namespace Nerova
