/*
 * Accepts a format only when its channel count and rate lie within inclusive limits and its sample
 * width suits its kind.
 */
#include <NerovaSys/Audio/PcmFormat.h>

namespace Nerova::Sys {

bool PcmFormat::isPlayable() const
{
    if (channels < 1 || channels > MaxChannels) return false;
    if (sampleRate < MinRate || sampleRate > MaxRate) return false;
    if (kind == SampleKind::Float) return bitsPerSample == 32;
    return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
}

} // namespace Nerova::Sys
