/*
 * Supplies the defaulted constructor and destructor, and a loop range query that
 * DecoderSupport::noLoopRange answers without decoder state.
 */
#include <Nerova/Audio/PcmAudioDecoder.h>

#include "DecoderSupport.h"

namespace Nerova {

PcmAudioDecoder::PcmAudioDecoder() = default;

PcmAudioDecoder::~PcmAudioDecoder() = default;

void PcmAudioDecoder::getLoopRange(std::uint32_t* begin, std::uint32_t* length) const
{
    DecoderSupport::noLoopRange(begin, length);
}

} // namespace Nerova
