/*
 * Takes the caller's rate and channel count as the agreed format once checkRequestedFormat passes;
 * a refused request leaves m_format unchanged.
 */
#include "OfflineAudioOutput.h"

namespace Nerova::Sys {

AudioResult OfflineAudioOutput::open(const OutputRequest& request)
{
    if (AudioResult result = checkRequestedFormat(request); audioFailed(result)) return result;
    m_format.sampleRate = request.sampleRate;
    m_format.channels = request.channels;
    m_format.deviceId = "offline";
    m_format.displayName = "Offline renderer";
    return AudioStatus::Ok;
}

} // namespace Nerova::Sys
