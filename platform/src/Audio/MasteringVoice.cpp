#include <NerovaSys/Audio/MasteringVoice.h>

#include <NerovaSys/Audio/VoiceEngine.h>

namespace Nerova::Sys {

MasteringVoice::MasteringVoice(VoiceEngine& engine, uint32_t channels, uint32_t sampleRate, uint32_t channelMask)
    : engine_(engine), channels_(channels), sampleRate_(sampleRate), channelMask_(channelMask)
{
}

void MasteringVoice::destroy()
{
    engine_.detachMastering(this);
    delete this;
}

} // namespace Nerova::Sys
