#include "OfflineAudioOutput.h"

namespace Nerova::Sys {

AudioResult OfflineAudioOutput::open(const OutputRequest& request)
{
    if (AudioResult result = checkRequestedFormat(request); audioFailed(result)) return result;
    format_.sampleRate = request.sampleRate;
    format_.channels = request.channels;
    format_.deviceId = "offline";
    format_.displayName = "Offline renderer";
    return AudioStatus::Ok;
}

} // namespace Nerova::Sys
