// A source voice for the voice-engine benchmarks: it loops 16-bit stereo PCM
// for ever, at a volume and (when asked) a frequency ratio of its own, spread
// by its index so that neighbouring voices do not mix alike.
#pragma once

#include <NerovaSys/Audio/SourceVoice.h>
#include <NerovaSys/Audio/VoiceEngine.h>

#include <cstdint>
#include <vector>

namespace Nerova::Bench {

// `pcm` must outlive the voice, which reads it until destroyed.
inline Sys::SourceVoice* startLoopingVoice(
    Sys::VoiceEngine& engine, const std::vector<int16_t>& pcm, uint32_t rate, int index, bool ownPitch)
{
    using namespace Sys;
    SourceVoice* v = nullptr;
    engine.createSourceVoice(&v, PcmFormat{SampleKind::Integer, 2, 16, rate});
    VoiceBuffer b;
    b.audioData = pcm.data();
    b.audioBytes = uint32_t(pcm.size() * 2);
    b.loopCount = VoiceLoopInfinite;
    v->submitSourceBuffer(b);
    v->setVolume(0.2f + 0.6f * float(index % 17) / 17.0f);
    if (ownPitch) v->setFrequencyRatio(0.8f + 0.4f * float(index % 23) / 23.0f);
    v->start();
    return v;
}

} // namespace Nerova::Bench
