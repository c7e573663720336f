/*
 * Keeps one process-wide engine pointer, read and written under a single mutex. A later enrolment
 * replaces the earlier one, and nothing is remembered to fall back on.
 */
#include "OfflineEngineRegistry.h"

#include <NerovaSys/Audio/VoiceEngine.h>

#include <mutex>

namespace Nerova::Sys {

namespace {

struct Registry {
    std::mutex mutex;
    VoiceEngine* latest = nullptr;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

void OfflineEngineRegistry::enrol(VoiceEngine* engine)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.latest = engine;
}

void OfflineEngineRegistry::leave(VoiceEngine* engine)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // An engine that was already replaced must not clear its successor: after enrol(A), enrol(B),
    // leave(A), B stays.
    if (r.latest == engine) r.latest = nullptr;
}

AudioResult OfflineEngineRegistry::renderLatest(float* interleaved, uint32_t frames)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.latest) return AudioStatus::InvalidCall;
    return r.latest->renderOffline(interleaved, frames);
}

} // namespace Nerova::Sys
