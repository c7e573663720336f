#pragma once

#include <cstdint>

namespace Nerova::Sys {

// A source of samples pulled by the mixer, for voices whose audio is made on
// the fly (a synthesizer) rather than submitted as buffers.
//
// The voice engine calls generate() on its mixing thread whenever the voice
// is started and needs more input: mostly just before a quantum's mix, with
// no lock held that host calls on the voices wait for, and for the last few
// frames a quantum finds short, during the mix. Each call asks for exactly
// `frames` frames of float samples, interleaved in the channel count the
// voice was created with, at the voice's own rate; the calls follow one
// another as one stream. The generator must fill every sample (silence is
// zeros), must not block for long (the output waits for it), and must not
// call back into the voice engine (that could deadlock on the engine's
// locks). Once the voice is destroyed, generate() is no longer running and
// is never called again, so the generator may be deleted right after.
//
// Created with VoiceEngine::createGeneratorVoice (channel count, rate); the
// voice then takes volume, frequency ratio, output matrix, start and stop like
// any source voice. The engine does not own the generator.
class VoiceGenerator {
public:
    virtual ~VoiceGenerator();
    virtual void generate(float* interleaved, uint32_t frames) = 0;
    // True once the generator has nothing more to give (a piece whose last
    // notes have died away): the voice then plays out what it holds and
    // goes quiet by itself, as a source voice does when its queue runs dry,
    // and asks for nothing more until it is flushed. Read on the mixing
    // thread, under the voice's lock: it must not block.
    virtual bool hasEnded() const { return false; }
};

} // namespace Nerova::Sys
