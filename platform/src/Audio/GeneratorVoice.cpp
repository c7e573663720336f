#include <NerovaSys/Audio/GeneratorVoice.h>

#include "Mixer.h"

#include <algorithm>

namespace Nerova::Sys {

GeneratorVoice::GeneratorVoice(
    Mixer& mixer, VoiceGenerator& generator, uint32_t channels, uint32_t sampleRate, float maxRatio) :
    Voice(mixer, PcmFormat{SampleKind::Float, uint16_t(channels), 32, sampleRate}, maxRatio),
    m_generator(&generator)
{ }

void GeneratorVoice::flush()
{
    std::lock_guard<std::mutex> lock(m_mixer.mutex());
    resetPlayback();
}

uint32_t GeneratorVoice::readSource(float* interleaved, uint32_t frames)
{
    const size_t samples = size_t(frames) * getChannelCount();
    if (!m_failed) {
        try {
            m_generator->generate(interleaved, frames);
            return frames;
        } catch (...) {
            // The mixing thread must not die for one generator: it goes
            // silent instead.
            m_failed = true;
        }
    }
    std::fill(interleaved, interleaved + samples, 0.0f);
    return frames;
}

} // namespace Nerova::Sys
