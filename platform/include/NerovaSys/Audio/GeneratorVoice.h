#pragma once

#include <NerovaSys/Audio/Voice.h>
#include <NerovaSys/Audio/VoiceGenerator.h>

namespace Nerova::Sys {

// A voice whose samples come from a VoiceGenerator, pulled by the mixer while
// the voice runs. Volume, frequency ratio (which resamples what the generator
// makes, like a tape played faster), matrix, start and stop are those of any
// voice.
class GeneratorVoice final : public Voice {
public:
    VoiceGenerator* getGenerator() const { return m_generator; }

    // Drops what the voice holds of the generator's earlier output (the
    // resampler's history and look-ahead), so that once started again it
    // plays only what the generator makes from then on. For a stopped voice
    // whose generator starts over.
    void flush();

private:
    friend class VoiceEngine;
    GeneratorVoice(
        Mixer& mixer, VoiceGenerator& generator, uint32_t channels, uint32_t sampleRate, float maxRatio);
    ~GeneratorVoice() override = default;

    uint32_t readSource(float* interleaved, uint32_t frames) override;
    bool sourceIsDry() const override { return false; }

    VoiceGenerator* m_generator;
    bool m_failed = false; // the generator threw: it plays silence from then on
};

} // namespace Nerova::Sys
