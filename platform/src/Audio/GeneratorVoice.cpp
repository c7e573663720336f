#include <NerovaSys/Audio/GeneratorVoice.h>

#include "Mixer.h"

#include <algorithm>
#include <cstring>

namespace Nerova::Sys {

GeneratorVoice::GeneratorVoice(
    Mixer& mixer, VoiceGenerator& generator, uint32_t channels, uint32_t sampleRate, float maxRatio) :
    Voice(mixer, PcmFormat{SampleKind::Float, uint16_t(channels), 32, sampleRate}, maxRatio),
    m_generator(&generator), m_ahead(workspaceSamples())
{ }

void GeneratorVoice::flush()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex());
        if (!owesFadeOut()) {
            flushLocked();
            return;
        }
    }
    // A stop just before still owes its glide out: it is rendered now, from
    // what the generator makes before it starts over. The glide reads the
    // frames rendered ahead, so no rendering ahead may run meanwhile.
    const std::unique_lock<std::mutex> rendering = m_mixer.holdRenderingOf(*this);
    std::lock_guard<std::mutex> lock(stateMutex());
    fadeOutNow();
    flushLocked();
}

void GeneratorVoice::flushLocked()
{
    resetPlayback();
    noteChange();
    // Whatever is being rendered ahead right now belongs to before the flush.
    ++m_flushes;
}

void GeneratorVoice::renderAhead(uint32_t quantumFrames, uint32_t busRate)
{
    const uint32_t channels = getChannelCount();
    uint32_t needed;
    {
        std::lock_guard<std::mutex> lock(stateMutex());
        if (m_aheadFlush != m_flushes) {
            m_aheadFlush = m_flushes;
            m_aheadRead = m_aheadFrames = 0;
        }
        needed = sourceFramesNeeded(quantumFrames, busRate);
    }
    // Frames left from the last quantum go first.
    if (m_aheadRead > 0) {
        std::memmove(m_ahead.data(), &m_ahead[size_t(m_aheadRead) * channels],
            sizeof(float) * (m_aheadFrames - m_aheadRead) * channels);
        m_aheadFrames -= m_aheadRead;
        m_aheadRead = 0;
    }
    needed = std::min<uint32_t>(needed, uint32_t(m_ahead.size() / channels));
    if (needed <= m_aheadFrames || m_generator->hasEnded()) return;
    generate(&m_ahead[size_t(m_aheadFrames) * channels], needed - m_aheadFrames);
    m_aheadFrames = needed;
}

uint32_t GeneratorVoice::readSource(float* interleaved, uint32_t frames)
{
    const uint32_t channels = getChannelCount();
    uint32_t done = 0;
    if (m_aheadFlush == m_flushes) {
        done = std::min(frames, m_aheadFrames - m_aheadRead);
        std::memcpy(interleaved, &m_ahead[size_t(m_aheadRead) * channels], sizeof(float) * done * channels);
        m_aheadRead += done;
    }
    if (done < frames) {
        if (m_generator->hasEnded()) {
            // Nothing more to give: the voice runs dry.
            std::fill(interleaved + size_t(done) * channels, interleaved + size_t(frames) * channels, 0.0f);
            return done;
        }
        generate(interleaved + size_t(done) * channels, frames - done);
    }
    return frames;
}

void GeneratorVoice::generate(float* interleaved, uint32_t frames)
{
    if (!m_failed) {
        try {
            m_generator->generate(interleaved, frames);
            return;
        } catch (...) {
            // The mixing thread must not die for one generator: it goes
            // silent instead.
            m_failed = true;
        }
    }
    // Also reached after a throw, so partly written frames are silenced too.
    std::fill(interleaved, interleaved + size_t(frames) * getChannelCount(), 0.0f);
}

} // namespace Nerova::Sys
