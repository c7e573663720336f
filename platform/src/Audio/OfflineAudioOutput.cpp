#include "OfflineAudioOutput.h"

#include <algorithm>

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

AudioResult OfflineAudioOutput::start(AudioRenderer& renderer)
{
    renderer_ = &renderer;
    return AudioStatus::Ok;
}

void OfflineAudioOutput::render(float* interleaved, uint32_t frames)
{
    if (renderer_)
        renderer_->render(interleaved, frames);
    else
        std::fill(interleaved, interleaved + size_t(frames) * format_.channels, 0.0f);
}

} // namespace Nerova::Sys
