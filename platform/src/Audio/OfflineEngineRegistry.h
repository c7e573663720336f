#pragma once

#include <NerovaSys/Audio/AudioResult.h>

#include <cstdint>

namespace Nerova::Sys {

class VoiceEngine;

// The latest offline engine, which AudioTestHooks::renderOffline renders.
// An engine enrols when it opens an offline output and leaves when it is
// destroyed; rendering through the registry holds its lock, so an engine
// cannot go away mid-render.
namespace OfflineEngineRegistry {
void enrol(VoiceEngine* engine);
void leave(VoiceEngine* engine);
AudioResult renderLatest(float* interleaved, uint32_t frames);
} // namespace OfflineEngineRegistry

} // namespace Nerova::Sys
