/*
 * Helpers shared by the decoders and the format detection: reading across short reads, reporting
 * that there is no loop, and translating a wave format into the voice engine's description to ask
 * whether it can be played.
 */
#include "DecoderSupport.h"

#include <Nerova/IO/Stream.h>

namespace Nerova::DecoderSupport {

std::size_t readFully(Stream& stream, void* buffer, std::size_t size)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = stream.read(out + done, size - done);
        // Zero bytes mean the end of the stream; the caller sees it as a result smaller than the
        // size asked for.
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

void noLoopRange(std::uint32_t* begin, std::uint32_t* length)
{
    if (begin) {
        *begin = 0;
    }
    if (length) {
        *length = 0;
    }
}

bool toPcmFormat(const WaveFormat& format, Sys::PcmFormat& pcm)
{
    switch (format.formatTag) {
    case WaveFormatPcm:
        pcm.kind = Sys::SampleKind::Integer;
        break;
    case WaveFormatIeeeFloat:
        pcm.kind = Sys::SampleKind::Float;
        break;
    default:
        // The description is left untouched here.
        return false;
    }
    pcm.channels = format.channels;
    pcm.bitsPerSample = format.bitsPerSample;
    pcm.sampleRate = format.samplesPerSec;
    return true;
}

bool isPlayable(const WaveFormat& format)
{
    Sys::PcmFormat pcm;
    return toPcmFormat(format, pcm) && pcm.isPlayable();
}

} // namespace Nerova::DecoderSupport
