#include <Nerova/Audio/PcmAudioDecoder.h>

#include "DecoderSupport.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

#include <algorithm>

namespace Nerova {

PcmAudioDecoder::PcmAudioDecoder() = default;

PcmAudioDecoder::~PcmAudioDecoder() = default;

void PcmAudioDecoder::checkOnMemorySize(std::uint32_t size)
{
    if (size > MaxOnMemoryPcmSize) {
        NR_THROW(InvalidOperationException,
            "the sound decodes to %u bytes of pcm, more than the %u bytes a sound played from memory may "
            "hold. play it streamed.",
            static_cast<unsigned>(size), static_cast<unsigned>(MaxOnMemoryPcmSize));
    }
}

std::unique_ptr<std::uint8_t[]> PcmAudioDecoder::allocateOnMemoryPcm(std::uint32_t size)
{
    checkOnMemorySize(size);
    return std::unique_ptr<std::uint8_t[]>(
        new (MemoryFlag::Engine) std::uint8_t[std::max<std::uint32_t>(size, 1)]);
}

void PcmAudioDecoder::getLoopRange(std::uint32_t* begin, std::uint32_t* length) const
{
    DecoderSupport::noLoopRange(begin, length);
}

} // namespace Nerova
