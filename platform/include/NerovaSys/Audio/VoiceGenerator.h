#pragma once

#include <cstdint>

namespace Nerova::Sys {

// A source of samples pulled by the mixer, for voices whose audio is made on
// the fly (a synthesizer) rather than submitted as buffers.
//
// The voice engine calls generate() on its mixing thread, under its mixer
// mutex, whenever the voice is started and needs more input; each call asks
// for exactly `frames` frames of float samples, interleaved in the channel
// count the voice was created with, at the voice's own rate. The generator
// must fill every sample (silence is zeros), must not block for long, and
// must not call back into the voice engine (that would deadlock on the mixer
// mutex). Once the voice is destroyed, generate() is no longer running and is
// never called again, so the generator may be deleted right after.
//
// Created with VoiceEngine::createGeneratorVoice (channel count, rate); the
// voice then takes volume, frequency ratio, output matrix, start and stop like
// any source voice. The engine does not own the generator.
class VoiceGenerator {
public:
    virtual ~VoiceGenerator();
    virtual void generate(float* interleaved, uint32_t frames) = 0;
};

} // namespace Nerova::Sys
