/*
 * Checks the request alone, both limits included: 0 channels or a rate one below MinRate gives
 * InvalidArgument before any output is opened.
 */
#include "AudioOutput.h"

#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/Voice.h>

namespace Nerova::Sys {

AudioResult checkRequestedFormat(const OutputRequest& request)
{
    if (request.channels < 1 || request.channels > Voice::MaxOutputChannels ||
        request.sampleRate < PcmFormat::MinRate || request.sampleRate > PcmFormat::MaxRate)
        return AudioStatus::InvalidArgument;
    return AudioStatus::Ok;
}

} // namespace Nerova::Sys
