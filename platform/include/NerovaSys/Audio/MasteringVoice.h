#pragma once

#include <cstdint>

namespace Nerova::Sys {

class VoiceEngine;

// The final mix: every source voice plays into it, and the engine's output
// plays it. One per engine; its format is the output's.
class MasteringVoice {
public:
    MasteringVoice(const MasteringVoice&) = delete;
    MasteringVoice& operator=(const MasteringVoice&) = delete;

    uint32_t getChannelCount() const { return m_channels; }
    uint32_t getSampleRate() const { return m_sampleRate; }
    uint32_t getChannelMask() const { return m_channelMask; }

    // Detaches the voice from its engine and deletes it. Source voices stay
    // but are silent until a new mastering voice exists.
    void destroy();

private:
    friend class VoiceEngine;
    MasteringVoice(VoiceEngine& engine, uint32_t channels, uint32_t sampleRate, uint32_t channelMask);
    ~MasteringVoice() = default;

    VoiceEngine& m_engine;
    uint32_t m_channels;
    uint32_t m_sampleRate;
    uint32_t m_channelMask;
};

} // namespace Nerova::Sys
