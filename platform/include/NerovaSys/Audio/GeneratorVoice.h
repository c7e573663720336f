#pragma once

#include <NerovaSys/Audio/Voice.h>
#include <NerovaSys/Audio/VoiceGenerator.h>

#include <vector>

namespace Nerova::Sys {

// A voice whose samples come from a VoiceGenerator, pulled by the mixer while
// the voice runs. Volume, frequency ratio (which resamples what the generator
// makes, like a tape played faster), matrix, start and stop are those of any
// voice: a stop glides out over a few milliseconds of what the generator
// makes next, and a start after it glides back in.
//
// The generator renders before each quantum's mix, into the voice's own
// buffer, with no lock held that a host call or the rest of the mix waits
// for; the mix reads that buffer, and generates in place only the few frames
// it finds short.
class GeneratorVoice final : public Voice {
public:
    VoiceGenerator* getGenerator() const { return m_generator; }

    // Drops what the voice holds of the generator's earlier output (the
    // resampler's history and look-ahead, and what was rendered ahead for
    // the next quantum), so that once started again it plays only what the
    // generator makes from then on. For a stopped voice whose generator
    // starts over: a glide out that the stop still owes is rendered first,
    // at once, from what the generator makes now (so the caller must not
    // hold anything the generator takes), after the rendering in flight.
    void flush();

private:
    friend class VoiceEngine;
    GeneratorVoice(
        Mixer& mixer, VoiceGenerator& generator, uint32_t channels, uint32_t sampleRate, float maxRatio);
    ~GeneratorVoice() override = default;

    uint32_t readSource(float* interleaved, uint32_t frames) override;
    bool sourceIsDry() const override { return m_generator->hasEnded(); }
    bool rampsTransport() const override { return true; }
    bool rendersAhead() const override { return true; }
    void renderAhead(uint32_t quantumFrames, uint32_t busRate) override;
    // Under the voice's lock.
    void flushLocked();
    // Calls the generator; silence once it has failed.
    void generate(float* interleaved, uint32_t frames);

    VoiceGenerator* m_generator;
    bool m_failed = false; // the generator threw: it plays silence from then on

    // Frames rendered ahead, on the mixing thread only: [m_aheadRead,
    // m_aheadFrames) wait to be read. They belong to the flush counted in
    // m_aheadFlush; a flush since (m_flushes, under the voice's lock) makes
    // them stale.
    std::vector<float> m_ahead;
    uint32_t m_aheadRead = 0;
    uint32_t m_aheadFrames = 0;
    uint32_t m_aheadFlush = 0;
    uint32_t m_flushes = 0;
};

} // namespace Nerova::Sys
