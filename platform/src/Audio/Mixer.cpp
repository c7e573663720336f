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

void Mixer::attach(Voice* voice)
{
    if (voice->workspaceSamples() > m_workspace.size()) m_workspace.resize(voice->workspaceSamples());
    m_voices.push_back(voice);
}

void Mixer::detach(Voice* voice)
{
    auto it = std::find(m_voices.begin(), m_voices.end(), voice);
    if (it != m_voices.end()) m_voices.erase(it);
}

void Mixer::destroyVoices()
{
    for (Voice* voice : m_voices) delete voice;
    m_voices.clear();
}

MixQuantum Mixer::tailQuantum()
{
    m_tailPending = true;
    return MixQuantum{
        m_tail.data(), m_channels, m_sampleRate, m_quantum, m_workspace.data(), m_scratch.data()};
}

void Mixer::render(float* interleaved, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    while (frames > 0) {
        if (m_mixedOffset == m_quantum) {
            mixQuantum();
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
    m_waker = nullptr;
    // Frames a stop owes to the next quantum, or a voice with anything to
    // give, keep the output pulling.
    if (!waker || m_tailPending || std::any_of(m_voices.begin(), m_voices.end(), [](const Voice* voice) {
            return voice->wantsMixing();
        }))
        return false;
    m_waker = waker;
    return true;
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
        for (Voice* voice : m_voices) voice->mix(quantum);
    }
    MixKernels::clipToOutput(m_bus.data(), m_mixed.data(), m_bus.size());
}

} // namespace Nerova::Sys
