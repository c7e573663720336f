#include "Mixer.h"

#include "MixKernels.h"

#include <NerovaSys/Audio/AudioTestHooks.h>
#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/Voice.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Nerova::Sys {

namespace {

// Ten milliseconds per quantum: short enough that a change made between two
// quanta is heard at once, long enough to keep the per-voice overhead low.
uint32_t quantumFor(uint32_t sampleRate) { return std::max<uint32_t>(16, sampleRate / 100); }

} // namespace

Mixer::Mixer(uint32_t channels, uint32_t sampleRate) :
    m_channels(channels), m_sampleRate(sampleRate), m_quantum(quantumFor(sampleRate)),
    m_bus(size_t(m_quantum) * channels), m_scratch(size_t(m_quantum) * PcmFormat::MaxChannels),
    m_tail(size_t(m_quantum) * channels), m_mixed(size_t(m_quantum) * channels)
{
    m_voices.reserve(64);
    m_mixedOffset = m_quantum; // nothing mixed yet
}

std::unique_lock<std::mutex> Mixer::holdRenderingOf(const Voice& voice)
{
    return voice.rendersAhead() ? std::unique_lock<std::mutex>(m_renderMutex)
                                : std::unique_lock<std::mutex>();
}

void Mixer::handOver(Voice* voice)
{
    Voice* head = m_arriving.load(std::memory_order_relaxed);
    do {
        voice->m_nextArriving = head;
    } while (
        !m_arriving.compare_exchange_weak(head, voice, std::memory_order_release, std::memory_order_relaxed));
}

void Mixer::retire(Voice* voice, bool audible, std::unique_lock<std::mutex>& rendering)
{
    Voice* head = m_retiring.load(std::memory_order_relaxed);
    do {
        voice->m_nextRetiring = head;
    } while (
        !m_retiring.compare_exchange_weak(head, voice, std::memory_order_release, std::memory_order_relaxed));
    if (audible) {
        wakeOutput();
        return;
    }
    // Nothing to hear: freed here if the mixer is not at work (it may rest,
    // or be stopped, for long), by the mixer otherwise.
    if (!rendering.owns_lock()) rendering = std::unique_lock<std::mutex>(m_renderMutex, std::try_to_lock);
    if (!rendering.owns_lock()) return;
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock()) takeHandOvers();
}

void Mixer::attach(Voice* voice)
{
    if (voice->workspaceSamples() > m_workspace.size()) m_workspace.resize(voice->workspaceSamples());
    if (voice->rendersAhead()) m_renderingAhead.push_back(voice);
    try {
        m_voices.push_back(voice);
    } catch (...) {
        if (voice->rendersAhead()) m_renderingAhead.pop_back();
        throw;
    }
    voice->m_listed = uint32_t(m_voices.size() - 1);
}

void Mixer::takeHandOvers()
{
    // The retired first: a voice in this list was handed over before it was
    // retired, so it is in the list of arrivals taken next or attached
    // already.
    Voice* retired = m_retiring.exchange(nullptr, std::memory_order_acquire);
    for (Voice* voice = retired; voice; voice = voice->m_nextRetiring) voice->m_reaped = true;

    // Arrivals come newest first: attached oldest first, so that voices mix
    // in the order they were made. One that cannot be attached for want of
    // memory waits for the next quantum.
    Voice* arrived = m_arriving.exchange(nullptr, std::memory_order_acquire);
    Voice* oldestFirst = nullptr;
    while (arrived) {
        Voice* next = arrived->m_nextArriving;
        arrived->m_nextArriving = oldestFirst;
        oldestFirst = arrived;
        arrived = next;
    }
    for (Voice* voice = oldestFirst; voice;) {
        Voice* next = voice->m_nextArriving;
        if (!voice->m_reaped) {
            try {
                attach(voice);
            } catch (const std::bad_alloc&) {
                handOver(voice);
            }
        }
        voice = next;
    }

    if (!retired) return;
    // Each voice leaves a gap where it stood: the voices that stay are not
    // touched, and the list closes its gaps once they are half of it, so a
    // destroyed voice costs its own place and its share of one closing,
    // however many voices play and however many go at once.
    uint64_t steps = 0;
    bool renderedAhead = false;
    for (Voice* voice = retired; voice; voice = voice->m_nextRetiring) {
        if (voice->m_listed != Voice::NotListed) {
            m_voices[voice->m_listed] = nullptr;
            ++m_gaps;
            ++steps;
        }
        renderedAhead = renderedAhead || voice->rendersAhead();
    }
    if (renderedAhead) {
        m_renderingAhead.erase(std::remove_if(m_renderingAhead.begin(), m_renderingAhead.end(),
                                   [](const Voice* voice) { return voice->m_reaped; }),
            m_renderingAhead.end());
    }
    // Silenced, nothing mixes again: the gaps stay (the engine's end skips
    // them), and no glide out is owed to a quantum that never comes, so a
    // voice costs its own place and its deletion, and nothing of the others.
    if (!silenced() && m_gaps * 2 > m_voices.size()) steps += closeGaps();
    AudioTestHooks::countMixerWork({.listSteps = steps});
    while (retired) {
        Voice* next = retired->m_nextRetiring;
        if (!silenced()) {
            // The glide out its destruction rendered, not yet heard.
            std::lock_guard<std::mutex> voiceLock(retired->m_stateMutex);
            if (retired->addTail(m_tail.data())) m_tailPending = true;
        }
        delete retired;
        retired = next;
    }
}

uint64_t Mixer::closeGaps()
{
    // In order: voices mix in the order they were made.
    const size_t walked = m_voices.size();
    size_t kept = 0;
    for (Voice* voice : m_voices) {
        if (!voice) continue;
        voice->m_listed = uint32_t(kept);
        m_voices[kept++] = voice;
    }
    m_voices.resize(kept);
    m_gaps = 0;
    return walked;
}

void Mixer::destroyVoices()
{
    takeHandOvers();
    // Arrivals that could not be attached are deleted with the rest.
    for (Voice* voice = m_arriving.exchange(nullptr); voice;) {
        Voice* next = voice->m_nextArriving;
        delete voice;
        voice = next;
    }
    for (Voice* voice : m_voices) delete voice; // a gap is null
    m_voices.clear();
    m_gaps = 0;
    m_renderingAhead.clear();
}

void Mixer::render(float* interleaved, uint32_t frames)
{
    std::lock_guard<std::mutex> rendering(m_renderMutex);
    while (frames > 0) {
        if (m_mixedOffset == m_quantum) {
            if (handOversWaiting()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                takeHandOvers();
            }
            renderAhead();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                mixQuantum();
            }
            m_mixedOffset = 0;
        }
        const uint32_t n = std::min(frames, m_quantum - m_mixedOffset);
        std::memcpy(
            interleaved, &m_mixed[size_t(m_mixedOffset) * m_channels], sizeof(float) * n * m_channels);
        interleaved += size_t(n) * m_channels;
        m_mixedOffset += n;
        frames -= n;
        m_rendered.fetch_add(n, std::memory_order_relaxed);
    }
}

bool Mixer::restUntilWork(RenderWaker* waker)
{
    std::lock_guard<std::mutex> rendering(m_renderMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Armed first: a voice changed after it answered below wakes the output.
    m_waker.store(waker);
    if (!waker) return false;
    // Voices made or destroyed meanwhile are taken now, without a quantum.
    if (handOversWaiting()) takeHandOvers();
    // Frames of a destroyed voice owed to the next quantum, or a voice with
    // anything to give, keep the output pulling. An idle voice has nothing
    // until a host's call changes it, and that call, made after the waker
    // was armed, wakes the output: only the others are asked, under their
    // lock, so that thousands of voices that have ended cost a glance each.
    uint64_t asked = 0;
    const bool work = m_tailPending || std::any_of(m_voices.begin(), m_voices.end(), [&](const Voice* voice) {
        if (!voice || voice->m_idle.load(std::memory_order_seq_cst)) return false;
        ++asked;
        std::lock_guard<std::mutex> voiceLock(voice->m_stateMutex);
        return voice->wantsMixing();
    });
    AudioTestHooks::countMixerWork({.restChecks = 1, .voicesAsked = asked});
    if (work) {
        m_waker.store(nullptr);
        return false;
    }
    return true;
}

void Mixer::renderAhead()
{
    // Without a mastering voice nothing is mixed, so nothing is needed; once
    // silenced, nothing more is heard.
    if (!mastering()) return;
    for (Voice* voice : m_renderingAhead) {
        if (silenced()) return;
        voice->renderAhead(m_quantum, m_sampleRate);
    }
}

void Mixer::mixQuantum()
{
    if (m_tailPending) {
        std::copy(m_tail.begin(), m_tail.end(), m_bus.begin());
        std::fill(m_tail.begin(), m_tail.end(), 0.0f);
        m_tailPending = false;
    } else {
        std::fill(m_bus.begin(), m_bus.end(), 0.0f);
    }
    // Without a mastering voice nothing is routed anywhere: silence, and the
    // voices hold their place. Silenced (the output stops for good), the
    // quantum ends where it is.
    if (m_mastering && !silenced()) {
        const MixQuantum quantum{
            m_bus.data(), m_channels, m_sampleRate, m_quantum, m_workspace.data(), m_scratch.data()};
        // A voice's state is asked for a few voices before it is mixed, and
        // what that state points to (the data it reads) a few voices later.
        constexpr size_t StateAhead = 8;
        constexpr size_t DataAhead = 4;
        constexpr size_t SilenceCheckEvery = 64;
        const size_t count = m_voices.size();
        // A gap (a voice destroyed since the list last closed up) is null.
        auto ahead = [&](size_t i) -> const Voice* { return i < count ? m_voices[i] : nullptr; };
        for (size_t i = 0; i < std::min(StateAhead, count); ++i)
            if (const Voice* next = ahead(i)) next->prefetchState();
        // With a few hundred voices what they read stays in the caches, and
        // asking for it costs more than it saves (measured): only more voices
        // than that have their data asked for.
        constexpr size_t DataAheadFrom = 257;
        const bool dataAhead = count >= DataAheadFrom;
        for (size_t i = 0; dataAhead && i < std::min(DataAhead, count); ++i)
            if (const Voice* next = ahead(i)) next->prefetchData();
        for (size_t i = 0; i < count; ++i) {
            if (const Voice* next = ahead(i + StateAhead)) next->prefetchState();
            if (dataAhead)
                if (const Voice* next = ahead(i + DataAhead)) next->prefetchData();
            if (i % SilenceCheckEvery == 0 && silenced()) break;
            Voice* voice = m_voices[i];
            if (!voice || voice->m_idle.load(std::memory_order_relaxed)) continue;
            std::lock_guard<std::mutex> voiceLock(voice->m_stateMutex);
            // The glide out a flush or destruction rendered since the voice's
            // last quantum continues it at the start of this one.
            voice->addTail(quantum.bus);
            voice->mix(quantum);
        }
    }
    MixKernels::clipToOutput(m_bus.data(), m_mixed.data(), m_bus.size());
}

} // namespace Nerova::Sys
