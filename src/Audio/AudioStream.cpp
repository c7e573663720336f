#include <Nerova/Audio/AudioStream.h>

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/DetectAudioFormat.h>
#include <Nerova/Audio/MidiDecoder.h>
#include <Nerova/Audio/Mp3Decoder.h>
#include <Nerova/Audio/OggDecoder.h>
#include <Nerova/Audio/WaveDecoder.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/IO/PathTraits.h>

#include <string_view>

namespace Nerova {

AudioStream::AudioStream(AudioManagerImpl* manager, Stream* source) :
    m_manager(manager, true), m_source(source, true)
{ }

AudioStream::~AudioStream()
{
    m_decoder.reset();
    m_source.reset();
}

void AudioStream::startLoading(bool async)
{
    startLoading(async, m_manager ? m_manager->getFileManager() : nullptr);
}

bool AudioStream::abandonIfUnwanted()
{
    return m_manager ? m_manager->abandonUnwantedLoad(*this) : ASyncIOObject::abandonIfUnwanted();
}

bool AudioStream::abandonIfReferencedOnly(std::int32_t references)
{
    if (CacheManager* cache = m_registration.getManager()) {
        return cache->withdrawIfReferencedOnly(this, references);
    }
    return getReferenceCount() == references;
}

void AudioStream::startLoading(bool async, FileManager* fileManager)
{
    if (async && fileManager == nullptr) {
        NR_THROW(InvalidOperationException);
    }
    invokeIOProc(async, fileManager);
}

bool AudioStream::checkLoaded()
{
    switch (getASyncIOState()) {
    case ASyncIOState::Completed:
        return true;
    case ASyncIOState::Failed:
        if (const Exception* failure = getASyncIOException()) {
            // A copy of the same class: the stored failure stays for the
            // next caller, and the host sees the load's own error.
            failure->raise();
        }
        // A load run on the caller's thread handed its failure to that
        // caller and kept none.
        return false;
    default:
        return false;
    }
}

AudioDecoder* AudioStream::createDecoder(AudioFormatKind kind)
{
    switch (kind) {
    case AudioFormatKind::Wave:
        return new (MemoryFlag::Engine) WaveDecoder;
    case AudioFormatKind::Mp3:
        return new (MemoryFlag::Engine) Mp3Decoder;
    case AudioFormatKind::Ogg:
        return new (MemoryFlag::Engine) OggDecoder;
    case AudioFormatKind::Midi:
        return new (MemoryFlag::Engine) MidiDecoder;
    default:
        return nullptr;
    }
}

void AudioStream::setSourceName(const String& name) { m_sourceName = name; }

void AudioStream::nameSourceIn(Exception& failure) const noexcept
{
    try {
        const String name = PathTraits::toHostForm(m_sourceName.getCStr());
        if (!name.isEmpty() &&
            std::basic_string_view<TChar>(failure.getMessage()).find(name.getCStr()) ==
                std::basic_string_view<TChar>::npos) {
            failure.appendMessage(name.getCStr());
        }
    } catch (...) {
        // Without memory for the name the failure keeps its own message.
    }
}

void AudioStream::onASyncIOProc()
{
    try {
        loadSource();
    } catch (Exception& e) {
        // The failure reaches the host from a later call, far from the one
        // that named the file: the message names it.
        nameSourceIn(e);
        throw;
    }
}

void AudioStream::loadSource()
{
    m_format = DetectAudioFormat(m_source.get());
    AudioDecoder* decoder = createDecoder(m_format);
    if (decoder == nullptr) {
        NR_THROW(InvalidFormatException);
    }
    // Held before the attach, so that a failing attach leaves the decoder to
    // this stream's destructor.
    m_decoder.reset(decoder);
    m_decoder->attachStream(m_source.get());
}

} // namespace Nerova
