#include "Mixer.h"

#include "MixKernels.h"

#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/Voice.h>

#include <algorithm>
#include <cstring>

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
}

void Mixer::detach(Voice* voice)
{
    auto it = std::find(m_voices.begin(), m_voices.end(), voice);
    if (it != m_voices.end()) m_voices.erase(it);
    auto ahead = std::find(m_renderingAhead.begin(), m_renderingAhead.end(), voice);
    if (ahead != m_renderingAhead.end()) m_renderingAhead.erase(ahead);
}

void Mixer::destroyVoices()
{
    for (Voice* voice : m_voices) delete voice;
    m_voices.clear();
    m_renderingAhead.clear();
}

MixQuantum Mixer::tailQuantum()
{
    m_tailPending = true;
    return MixQuantum{
        m_tail.data(), m_channels, m_sampleRate, m_quantum, m_workspace.data(), m_scratch.data()};
}

void Mixer::render(float* interleaved, uint32_t frames)
{
    std::lock_guard<std::mutex> rendering(m_renderMutex);
    while (frames > 0) {
        if (m_mixedOffset == m_quantum) {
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
    std::lock_guard<std::mutex> lock(m_mutex);
    // Armed first: a voice changed after it answered below wakes the output.
    m_waker.store(waker);
    if (!waker) return false;
    // Frames a stop owes to the next quantum, or a voice with anything to
    // give, keep the output pulling.
    if (m_tailPending || std::any_of(m_voices.begin(), m_voices.end(), [](const Voice* voice) {
            std::lock_guard<std::mutex> voiceLock(voice->m_stateMutex);
            return voice->wantsMixing();
        })) {
        m_waker.store(nullptr);
        return false;
    }
    return true;
}

void Mixer::renderAhead()
{
    // Without a mastering voice nothing is mixed, so nothing is needed.
    if (!mastering()) return;
    for (Voice* voice : m_renderingAhead) voice->renderAhead(m_quantum, m_sampleRate);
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
    // voices hold their place.
    if (m_mastering) {
        const MixQuantum quantum{
            m_bus.data(), m_channels, m_sampleRate, m_quantum, m_workspace.data(), m_scratch.data()};
        // A voice's state is asked for a few voices before it is mixed.
        constexpr size_t Ahead = 4;
        for (size_t i = 0; i < std::min(Ahead, m_voices.size()); ++i) m_voices[i]->prefetch();
        for (size_t i = 0; i < m_voices.size(); ++i) {
            if (i + Ahead < m_voices.size()) m_voices[i + Ahead]->prefetch();
            Voice* voice = m_voices[i];
            if (voice->m_idle.load(std::memory_order_relaxed)) continue;
            std::lock_guard<std::mutex> voiceLock(voice->m_stateMutex);
            voice->mix(quantum);
        }
    }
    MixKernels::clipToOutput(m_bus.data(), m_mixed.data(), m_bus.size());
}

} // namespace Nerova::Sys
