/*
 * Stores the output format it was given; destroy detaches it from the engine before deleting it,
 * so it must live on the heap.
 */
#include <NerovaSys/Audio/MasteringVoice.h>

#include <NerovaSys/Audio/VoiceEngine.h>

namespace Nerova::Sys {

MasteringVoice::MasteringVoice(
    VoiceEngine& engine, uint32_t channels, uint32_t sampleRate, uint32_t channelMask) :
    m_engine(engine),
    m_channels(channels), m_sampleRate(sampleRate), m_channelMask(channelMask)
{ }

void MasteringVoice::destroy()
{
    m_engine.detachMastering(this);
    delete this;
}

} // namespace Nerova::Sys
