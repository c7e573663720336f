/*
 * Bounds how much decoded PCM a sound played from memory may hold. A limit is worked out from the
 * encoded size; one check answers with a bool, the others throw, and allocation goes through the
 * throwing check, so no buffer above the limit is handed out.
 */
#include <Nerova/Audio/PcmAudioDecoder.h>

#include "DecoderSupport.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

#include <algorithm>

namespace Nerova {

PcmAudioDecoder::PcmAudioDecoder() = default;

PcmAudioDecoder::~PcmAudioDecoder() = default;

std::uint32_t PcmAudioDecoder::onMemoryPcmLimit(std::uint64_t encodedSize)
{
    // A few kilobytes of packets may each decode to a whole block: the
    // limit grows with the data, so that such a file cannot claim what real
    // audio of its size never takes.
    const std::uint64_t expanded =
        std::min<std::uint64_t>(encodedSize, MaxOnMemoryPcmSize) * MaxOnMemoryExpansion;
    // The encoded size is capped before it is multiplied, so a huge one cannot wrap round to a
    // small limit; an empty file still gets the minimum.
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(expanded, MinOnMemoryPcmLimit, MaxOnMemoryPcmSize));
}

bool PcmAudioDecoder::fitsInMemory(const AudioDecoder& decoder)
{
    const auto* pcm = dynamic_cast<const PcmAudioDecoder*>(&decoder);
    // A decoder of another kind has no such limit and counts as fitting; a size equal to the limit
    // fits too.
    return pcm == nullptr || pcm->getOnMemoryPcmBufferSize() <= pcm->getOnMemoryPcmLimit();
}

void PcmAudioDecoder::checkOnMemorySize(const AudioDecoder& decoder)
{
    if (const auto* pcm = dynamic_cast<const PcmAudioDecoder*>(&decoder)) {
        pcm->checkFitsInMemory(pcm->getOnMemoryPcmBufferSize());
    }
}

void PcmAudioDecoder::checkFitsInMemory(std::uint32_t size) const
{
    const std::uint32_t limit = getOnMemoryPcmLimit();
    if (size > limit) {
        NR_THROW(InvalidOperationException,
            "the sound decodes to %u bytes of pcm, more than the %u bytes a sound played from memory may "
            "hold. play it streamed.",
            static_cast<unsigned>(size), static_cast<unsigned>(limit));
    }
}

std::unique_ptr<std::uint8_t[]> PcmAudioDecoder::allocateOnMemoryPcm(std::uint32_t size) const
{
    checkFitsInMemory(size);
    // A size of 0 still allocates one byte.
    return std::unique_ptr<std::uint8_t[]>(
        new (MemoryFlag::Engine) std::uint8_t[std::max<std::uint32_t>(size, 1)]);
}

void PcmAudioDecoder::getLoopRange(std::uint32_t* begin, std::uint32_t* length) const
{
    DecoderSupport::noLoopRange(begin, length);
}

} // namespace Nerova
