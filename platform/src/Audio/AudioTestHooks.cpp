/*
 * Holds the process-wide switches and counters through which a test steers and watches the audio
 * layer. They live in one HookState, reached through state(): its mutex guards the output
 * preference and the table of injected failures, while the flags and counts are atomics used
 * without the lock. A test arms a failure with failNext, and takeFailure then uses it up call by
 * call for that operation.
 */
#include <NerovaSys/Audio/AudioTestHooks.h>

#include <atomic>
#include <mutex>

namespace Nerova::Sys {

namespace {

struct Failure {
    AudioResult status = AudioStatus::Ok;
    uint32_t times = 0;
};

struct HookState {
    std::mutex mutex;
    bool hasPreference = false;
    OutputRequest preference;
    Failure failures[size_t(AudioOperation::Count)];
    // Lets every voice call skip the mutex when no failure is armed.
    std::atomic<bool> armed{false};
    std::atomic<bool> deviceLost{false};
    std::atomic<bool> shortResampler{false};
    std::atomic<uint32_t> liveVoices{0};
    std::atomic<uint64_t> restChecks{0};
    std::atomic<uint64_t> voicesAsked{0};
    std::atomic<uint64_t> listSteps{0};
    std::atomic<uint64_t> glidesRendered{0};
};

// Built on the first call, which the language makes thread-safe, so other static initialisers may
// use the hooks too.
HookState& state()
{
    static HookState hooks;
    return hooks;
}

} // namespace

void AudioTestHooks::setOutputPreference(const OutputRequest& request)
{
    HookState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.preference = request;
    s.hasPreference = true;
}

void AudioTestHooks::clearOutputPreference()
{
    HookState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.preference = OutputRequest{};
    s.hasPreference = false;
}

OutputRequest AudioTestHooks::outputPreference()
{
    HookState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.hasPreference ? s.preference : OutputRequest{};
}

void AudioTestHooks::failNext(AudioOperation operation, AudioResult status, uint32_t times)
{
    if (operation >= AudioOperation::Count) return;
    HookState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Replaces what was armed for this operation rather than adding to it: 2 times followed by 3
    // times leaves 3.
    s.failures[size_t(operation)] = Failure{status, times};
    s.armed = true;
}

void AudioTestHooks::clearFailures()
{
    HookState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Failure& f : s.failures) f = Failure{};
    s.armed = false;
}

AudioResult AudioTestHooks::takeFailure(AudioOperation operation)
{
    HookState& s = state();
    // The relaxed read is only a shortcut; the mutex below orders access to the table. The flag
    // stays set after the last failure is used up, until clearFailures, which costs later calls
    // just the lock.
    if (!s.armed.load(std::memory_order_relaxed) || operation >= AudioOperation::Count)
        return AudioStatus::Ok;
    std::lock_guard<std::mutex> lock(s.mutex);
    Failure& f = s.failures[size_t(operation)];
    // With times = 2, two calls return the status and the third returns Ok.
    if (f.times == 0) return AudioStatus::Ok;
    --f.times;
    return f.status;
}

void AudioTestHooks::setDeviceLost(bool lost) { state().deviceLost = lost; }

bool AudioTestHooks::deviceLost() { return state().deviceLost.load(); }

void AudioTestHooks::setShortResampler(bool enabled)
{
    state().shortResampler.store(enabled, std::memory_order_relaxed);
}

bool AudioTestHooks::shortResampler() { return state().shortResampler.load(std::memory_order_relaxed); }

uint32_t AudioTestHooks::liveVoices() { return state().liveVoices.load(); }

// A delta of -1 becomes 0xFFFFFFFF, and unsigned wrap-around makes the addition a subtraction: 3
// becomes 2.
void AudioTestHooks::countVoice(int delta) { state().liveVoices.fetch_add(uint32_t(delta)); }

AudioTestHooks::MixerWork AudioTestHooks::mixerWork()
{
    HookState& s = state();
    // Four separate loads, not one snapshot: work counted meanwhile may show in some fields and
    // not in others.
    return MixerWork{s.restChecks.load(), s.voicesAsked.load(), s.listSteps.load(), s.glidesRendered.load()};
}

void AudioTestHooks::resetMixerWork()
{
    HookState& s = state();
    s.restChecks = 0;
    s.voicesAsked = 0;
    s.listSteps = 0;
    s.glidesRendered = 0;
}

void AudioTestHooks::countMixerWork(const MixerWork& done)
{
    HookState& s = state();
    // Skipping zeros spares a write to a counter shared between threads.
    auto add = [](std::atomic<uint64_t>& count, uint64_t n) {
        if (n) count.fetch_add(n, std::memory_order_relaxed);
    };
    add(s.restChecks, done.restChecks);
    add(s.voicesAsked, done.voicesAsked);
    add(s.listSteps, done.listSteps);
    add(s.glidesRendered, done.glidesRendered);
}

} // namespace Nerova::Sys
