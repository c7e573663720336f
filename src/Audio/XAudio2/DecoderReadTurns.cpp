#include <Nerova/Audio/XAudio2/DecoderReadTurns.h>

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/XAudio2/StreamReadAhead.h>

#include <unordered_map>

namespace Nerova {

namespace {

std::mutex s_recordsMutex;
// Weak: a record lives as long as a player or a read ahead holds it.
std::unordered_map<const AudioDecoder*, std::weak_ptr<DecoderReadTurns>> s_records;

} // namespace

std::shared_ptr<DecoderReadTurns> DecoderReadTurns::of(AudioDecoder* decoder)
{
    // Made before the lock is taken: a shared pointer that finds no memory
    // for its count hands the record to the deleter at once, and the
    // deleter takes the lock. A record made in vain (the decoder has one)
    // goes after the lock is let go, and leaves the living one listed.
    std::shared_ptr<DecoderReadTurns> made(new DecoderReadTurns, [decoder](DecoderReadTurns* gone) {
        {
            std::lock_guard<std::mutex> lock(s_recordsMutex);
            auto found = s_records.find(decoder);
            // A record made for the decoder since this one expired stays.
            if (found != s_records.end() && found->second.expired()) {
                s_records.erase(found);
            }
        }
        delete gone;
    });
    std::lock_guard<std::mutex> lock(s_recordsMutex);
    std::weak_ptr<DecoderReadTurns>& slot = s_records[decoder];
    if (std::shared_ptr<DecoderReadTurns> record = slot.lock()) {
        return record;
    }
    slot = made;
    return made;
}

void DecoderReadTurns::fillOnMemoryBuffer(AudioDecoder& decoder)
{
    std::shared_ptr<DecoderReadTurns> record;
    {
        std::lock_guard<std::mutex> lock(s_recordsMutex);
        auto found = s_records.find(&decoder);
        if (found != s_records.end()) {
            record = found->second.lock();
        }
    }
    if (!record) {
        decoder.fillOnMemoryBuffer();
        return;
    }
    std::lock_guard<std::mutex> lock(record->m_mutex);
    record->m_reader = nullptr;
    decoder.fillOnMemoryBuffer();
}

void DecoderReadTurns::restart(AudioDecoder& decoder, const void* reader)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    decoder.resetDecoder();
    m_reader = reader;
    m_next = 0;
}

void DecoderReadTurns::read(AudioDecoder& decoder, const void* reader, std::uint32_t restartAt,
    std::uint32_t position, void* buffer, std::uint32_t size, std::uint32_t* sourceRead,
    std::uint32_t* pcmWritten)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool goesOn = m_reader == reader && m_next == position;
    // Whatever the read does, the decoder's state is no longer that of an
    // earlier read: a failed one leaves it unknown.
    m_reader = nullptr;
    StreamReadAhead::read(decoder, goesOn ? StreamReadAhead::NoRestart : restartAt, position, buffer, size,
        sourceRead, pcmWritten);
    m_reader = reader;
    m_next = position + *sourceRead;
}

} // namespace Nerova
