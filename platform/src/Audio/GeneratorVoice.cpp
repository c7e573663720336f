#include <NerovaSys/Audio/GeneratorVoice.h>

#include "Mixer.h"

#include <algorithm>

namespace Nerova::Sys {

GeneratorVoice::GeneratorVoice(Mixer& mixer, VoiceGenerator& generator, uint32_t channels, uint32_t sampleRate,
                               float maxRatio)
    : Voice(mixer, PcmFormat{SampleKind::Float, uint16_t(channels), 32, sampleRate}, maxRatio),
      generator_(&generator)
{
}

void GeneratorVoice::flush()
{
    std::lock_guard<std::mutex> lock(mixer_.mutex());
    resetPlayback();
}

uint32_t GeneratorVoice::readSource(float* interleaved, uint32_t frames)
{
    const size_t samples = size_t(frames) * getChannelCount();
    if (!failed_) {
        try {
            generator_->generate(interleaved, frames);
            return frames;
        } catch (...) {
            // The mixing thread must not die for one generator: it goes
            // silent instead.
            failed_ = true;
        }
    }
    std::fill(interleaved, interleaved + samples, 0.0f);
    return frames;
}

} // namespace Nerova::Sys
