#include <Nerova/Audio/XAudio2/XAudio2StreamingAudioPlayer.h>

#include "../AudioFailure.h"
#include "../DecoderSupport.h"

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/XAudio2/DecoderReadTurns.h>
#include <Nerova/Audio/XAudio2/StreamDecodePool.h>
#include <Nerova/Audio/XAudio2/StreamReadAhead.h>
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>
#include <Nerova/Base/Exception.h>

#include <NerovaSys/Audio/VoiceBuffer.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace Nerova {

namespace {

uint32_t frameBytesOf(const WaveFormat& format)
{
    return std::max<uint32_t>(1u, uint32_t(format.bitsPerSample) * format.channels / 8u);
}

// WAVE data is read at its byte offsets and Ogg data at PCM byte positions;
// compressed MP3 data only at the positions of earlier reads.
bool readsAtPcmPositions(const AudioDecoder& decoder)
{
    const AudioFormatKind kind = decoder.getFormatKind();
    return kind == AudioFormatKind::Wave || kind == AudioFormatKind::Ogg;
}

} // namespace

XAudio2StreamingAudioPlayer::XAudio2StreamingAudioPlayer(XAudio2AudioDevice* device) :
    XAudio2AudioPlayerBase(device)
{ }

XAudio2StreamingAudioPlayer::~XAudio2StreamingAudioPlayer()
{
    cancelReadAhead();
    destroyVoice(false);
}

void XAudio2StreamingAudioPlayer::initializeDecoder(AudioDecoder* decoder, bool enable3D)
{
    XAudio2AudioPlayerBase::initializeDecoder(decoder, enable3D);
    // Whole frames only: a damaged per-second figure (zero, or not a multiple
    // of the frame) would otherwise refill forever or split frames between
    // buffers. No playable format needs more than the cap for a second, so
    // a larger figure can only come from a damaged header.
    m_frameBytes = frameBytesOf(*m_decoder->getWaveFormat());
    m_pcmPositions = readsAtPcmPositions(*m_decoder);
    if (!m_pcmPositions) {
        m_turns = DecoderReadTurns::of(m_decoder.get());
    }
    const uint32_t perSecond = std::min(m_decoder->getBytesPerSecond(), DecoderSupport::MaxBytesPerSecond);
    m_bufferSize = std::max(m_frameBytes, perSecond / m_frameBytes * m_frameBytes);
    m_submittedBuffer.assign(m_bufferSize, 0);
    m_fillBuffer.assign(m_bufferSize, 0);
    m_readBuffer.assign(m_bufferSize, 0);
}

void XAudio2StreamingAudioPlayer::stop()
{
    // Before the decoder restarts: a read still decoding for the pass that
    // ends here must not land in the next one.
    cancelReadAhead();
    XAudio2AudioPlayerBase::stop();
}

void XAudio2StreamingAudioPlayer::abandon() noexcept
{
    try {
        cancelReadAhead();
    } catch (...) { }
    m_playing = false;
    m_pausing = false;
    destroyVoice(false);
}

void XAudio2StreamingAudioPlayer::play()
{
    stop();
    createVoice();
    if (m_turns) {
        m_turns->restart(*m_decoder, this);
    } else {
        m_decoder->resetDecoder();
    }
    {
        Threading::MutexScopedLock lock(m_refillMutex);
        m_readPosition = 0;
        m_decoderNext = 0;
        m_lastReadRestart = 0;
        m_loopStartRestart = 0;
        m_endPosition = m_decoder->getSourceDataSize();
        m_dataPcm = uint64_t(m_decoder->getTotalUnits()) * m_frameBytes;
        m_pcmWritten = 0;
        m_endReached = false;
        m_soundSinceWrap = false;
        m_piece = nullptr;
        m_pieceLeft = 0;
        m_piecePcm = 0;
        m_soundEndPcm = 0;
        m_playingLoopCache = false;
        dropLoopCache();
        m_loopStartFound = false;
        locateLoopStart();
    }
    try {
        submitNextBuffer();
        startVoice();
        startReadAhead();
    } catch (...) {
        abandon();
        throw;
    }
}

bool XAudio2StreamingAudioPlayer::polling()
{
    if (!m_voice || !m_playing) return false;
    if (m_pausing) return true;

    Sys::VoiceState state;
    m_voice->getState(state);
    uint32_t queued = state.buffersQueued;
    try {
        // A buffer is refilled only when fewer than two are queued: it has
        // then finished playing. Both are refilled when a late pass finds
        // the voice dry.
        while (!m_endReached && queued < 2) {
            if (submitNextBuffer()) {
                ++queued;
            }
        }
        startReadAhead();
    } catch (...) {
        // A failed read leaves nothing to play: the player stops rather
        // than hold a voice that waits for data for ever.
        abandon();
        throw;
    }
    // Once the last buffer went out nothing more is read, whatever the loop
    // flag says now: a loop switched on after that would otherwise leave a
    // silent player that never ends.
    if (m_endReached && queued == 0) {
        stop();
        return false;
    }
    update3D();
    return true;
}

void XAudio2StreamingAudioPlayer::setLoopRange(uint32_t begin, uint32_t length)
{
    const uint32_t oldBegin = m_loopBegin;
    const uint32_t oldLength = m_loopLength;
    XAudio2AudioPlayerBase::setLoopRange(begin, length);
    if (m_loopBegin == oldBegin && m_loopLength == oldLength) {
        return;
    }
    Threading::MutexScopedLock lock(m_refillMutex);
    if (!m_voice) {
        // The next play locates the loop from the start.
        return;
    }
    if (m_playingLoopCache) {
        if (m_pcmPositions && m_pieceLeft != 0) {
            // The kept loop is the data from its begin on: reads go on from
            // the byte it would have given next.
            m_readPosition = uint32_t(m_piecePcm);
            m_pcmWritten = uint32_t(m_piecePcm);
            m_endPosition = m_decoder->getSourceDataSize();
        } else {
            // The pass ends here; the next one starts at the new begin.
            m_readPosition = m_endPosition;
        }
        m_piece = nullptr;
        m_pieceLeft = 0;
        m_playingLoopCache = false;
    }
    dropLoopCache();
    locateLoopStart();
}

void XAudio2StreamingAudioPlayer::locateLoopStart()
{
    // A loop that starts at or past the last frame of the data loops the
    // whole data, as the in-memory player does: a loop of nothing would
    // otherwise end the sound.
    if (m_loopBegin >= m_decoder->getTotalUnits()) {
        m_passBegin = 0;
        m_passLength = 0;
    } else {
        m_passBegin = m_loopBegin;
        m_passLength = m_loopLength;
    }
    const uint64_t loopStart = uint64_t(m_passBegin) * m_frameBytes;
    m_loopStartOffset = 0;
    m_seekingLoopStart = false;
    if (m_passBegin == 0 || m_pcmPositions) {
        const uint32_t start = uint32_t(std::min<uint64_t>(loopStart, m_decoder->getSourceDataSize()));
        m_loopStartReadPosition = start;
        m_loopStartPcm = start;
        m_loopStartFound = true;
        return;
    }
    // A pass finds the new begin as it goes by it. A pass that must start
    // at it without having passed it decodes up to it from the nearest read
    // known to lie before it: the old begin's, or the start of the data.
    if (!m_loopStartFound || m_loopStartPcm > loopStart) {
        m_loopStartReadPosition = 0;
        m_loopStartPcm = 0;
    }
    m_loopStartFound = false;
}

void XAudio2StreamingAudioPlayer::wrapToLoopStart()
{
    m_readPosition = m_loopStartReadPosition;
    m_endPosition = m_decoder->getSourceDataSize();
    // Every pass counts its bytes from the loop start again, also when the
    // previous one ran to the end of the data rather than to a loop end.
    m_pcmWritten = m_loopStartPcm;
    m_seekingLoopStart = !m_loopStartFound;
}

bool XAudio2StreamingAudioPlayer::submitNextBuffer()
{
    Threading::MutexScopedLock lock(m_refillMutex);
    uint32_t filled = 0;
    while (filled < m_bufferSize) {
        if (m_pieceLeft == 0 && !nextPiece()) {
            break;
        }
        const uint32_t count = std::min(m_pieceLeft, m_bufferSize - filled);
        if (filled == 0 && count == m_bufferSize && m_piece == m_readBuffer.data()) {
            // A whole read fills the whole buffer: it goes to the voice as it
            // is, and the free buffer takes the next read.
            std::swap(m_fillBuffer, m_readBuffer);
        } else {
            std::memcpy(m_fillBuffer.data() + filled, m_piece, count);
        }
        m_piece += count;
        m_pieceLeft -= count;
        m_piecePcm += count;
        filled += count;
    }
    // A pass without loop that ends exactly with this buffer: the voice
    // learns now that it is the last.
    if (!m_endReached && !m_loopEnabled && m_pieceLeft == 0 &&
        (m_playingLoopCache || m_readPosition >= m_endPosition)) {
        m_endReached = true;
    }
    if (filled == 0) {
        return false;
    }
    Sys::VoiceBuffer buffer;
    buffer.audioData = m_fillBuffer.data();
    buffer.audioBytes = filled;
    buffer.endOfStream = m_endReached;
    CheckAudioResult(m_voice->submitSourceBuffer(buffer));
    std::swap(m_submittedBuffer, m_fillBuffer);
    return true;
}

bool XAudio2StreamingAudioPlayer::nextPiece()
{
    for (;;) {
        if (m_playingLoopCache || m_readPosition >= m_endPosition) {
            // The pass has ended. A loop whose whole pass gave no sound (data
            // that holds less than it said) ends too.
            if (!m_loopEnabled || !m_soundSinceWrap) {
                m_endReached = true;
                m_playingLoopCache = false;
                return false;
            }
            m_soundSinceWrap = false;
            if (m_loopCache == LoopCache::Capturing) {
                const uint64_t loopStart = uint64_t(m_passBegin) * m_frameBytes;
                const bool whole = !m_loopBytes.empty() && loopStart + m_loopBytes.size() == m_soundEndPcm;
                if (whole) {
                    m_loopCache = LoopCache::Complete;
                } else {
                    dropLoopCache();
                }
            }
            if (m_loopCache == LoopCache::Complete) {
                m_playingLoopCache = true;
                m_piece = m_loopBytes.data();
                m_pieceLeft = uint32_t(m_loopBytes.size());
                m_piecePcm = uint64_t(m_passBegin) * m_frameBytes;
                m_soundSinceWrap = true;
                return true;
            }
            m_playingLoopCache = false;
            wrapToLoopStart();
        }
        readNextPiece();
        if (m_pieceLeft != 0) {
            m_soundSinceWrap = true;
            return true;
        }
    }
}

void XAudio2StreamingAudioPlayer::readNextPiece()
{
    const uint64_t loopStart = uint64_t(m_passBegin) * m_frameBytes;
    // A pass that must begin at a loop start not yet located decodes up to
    // it and drops what lies before it.
    const bool seeking = m_seekingLoopStart && m_loopEnabled && m_passBegin != 0 && !m_loopStartFound;
    const uint32_t readBegin = m_readPosition;
    const uint32_t pcmBefore = m_pcmWritten;

    uint32_t read = 0;
    uint32_t written = 0;
    readPcm(readBegin, &read, &written);
    written = std::min(written, m_bufferSize);
    // Nothing before the last frame the data held when the playback began
    // (a decoder that finds its data short may have moved its own end by
    // now): the source gave out, the file was cut or can no longer be read.
    // Waiting for more would hold a silent voice for ever, or wrap for ever
    // without a sound. Bytes after the last frame that decode to nothing
    // are the end of the data.
    if (written == 0 && pcmBefore < m_dataPcm) {
        NR_THROW(IOException, NR_T("no audio data could be read at frame %llu of %llu"),
            static_cast<unsigned long long>(pcmBefore / m_frameBytes),
            static_cast<unsigned long long>(m_dataPcm / m_frameBytes));
    }
    m_readPosition += read;
    m_pcmWritten += written;
    if (read == 0 && written == 0) {
        // Nothing more at the end of the data: the pass ends here instead of
        // asking again and again.
        m_endPosition = m_readPosition;
    }

    // The bytes of the read buffer that this pass plays: [begin, end).
    uint32_t begin = 0;
    uint32_t end = written;
    if (m_loopEnabled) {
        if (m_passBegin == 0 && m_passLength == 0) {
            m_loopStartReadPosition = 0;
            m_loopStartPcm = 0;
            m_endPosition = m_decoder->getSourceDataSize();
        } else {
            if (m_loopStartFound && readBegin == m_loopStartReadPosition) {
                // A pass from the loop start: this read holds it.
                begin = std::min(m_loopStartOffset, written);
            } else if (m_passBegin != 0 && !m_loopStartFound && m_pcmWritten > loopStart &&
                pcmBefore <= loopStart) {
                // The pass reached the loop start: remember where it lies.
                // A pass that went on from before it plays this read whole;
                // a seeking pass starts at the loop start.
                m_loopStartReadPosition = readBegin;
                m_loopStartRestart = m_lastReadRestart;
                m_loopStartPcm = pcmBefore;
                m_loopStartOffset = uint32_t(loopStart - pcmBefore);
                m_loopStartFound = true;
                if (seeking) {
                    begin = std::min(m_loopStartOffset, written);
                }
            } else if (seeking) {
                begin = written;
            }
            const uint64_t loopEnd = (uint64_t(m_passBegin) + m_passLength) * m_frameBytes;
            // A loop end that falls on the end of this read wraps now, so
            // the next pass never starts with an empty read; one that a new
            // range put behind the read wraps at once.
            if (m_passLength != 0 && m_pcmWritten >= loopEnd) {
                const uint64_t beyond = m_pcmWritten - loopEnd;
                end = beyond >= written ? 0 : uint32_t(written - beyond);
                end = std::max(end, begin);
                m_endPosition = m_readPosition;
                m_pcmWritten = m_loopStartPcm;
            }
        }
    }
    m_seekingLoopStart = seeking && !m_loopStartFound;

    m_piece = m_readBuffer.data() + begin;
    m_pieceLeft = end - begin;
    m_piecePcm = uint64_t(pcmBefore) + begin;
    if (m_pieceLeft != 0) {
        m_soundEndPcm = m_piecePcm + m_pieceLeft;
        captureLoop(m_piece, m_pieceLeft, m_piecePcm);
    }
}

void XAudio2StreamingAudioPlayer::captureLoop(const uint8_t* piece, uint32_t size, uint64_t pcmOffset)
{
    if (!m_loopEnabled) {
        if (m_loopCache == LoopCache::Capturing) {
            dropLoopCache();
        }
        return;
    }
    if (m_loopCache == LoopCache::Complete) {
        return;
    }
    const uint64_t loopStart = uint64_t(m_passBegin) * m_frameBytes;
    uint64_t from = pcmOffset;
    const uint64_t to = pcmOffset + size;
    if (m_loopCache == LoopCache::Idle) {
        if (loopStart < from || loopStart >= to) {
            return;
        }
        // Only a loop that fits one buffer is kept; a longer one is read.
        const uint64_t dataPcm = uint64_t(m_decoder->getTotalUnits()) * m_frameBytes;
        const uint64_t length = m_passLength != 0 ? uint64_t(m_passLength) * m_frameBytes
                                                  : dataPcm - std::min(dataPcm, loopStart);
        if (length == 0 || length > m_bufferSize) {
            return;
        }
        try {
            m_loopBytes.reserve(size_t(length));
        } catch (const std::bad_alloc&) {
            // Without the memory the loop is read at every wrap.
            return;
        }
        m_loopCache = LoopCache::Capturing;
        from = loopStart;
    } else if (from != loopStart + m_loopBytes.size()) {
        // A gap in the pass: this loop is kept another time.
        dropLoopCache();
        return;
    }
    if (m_loopBytes.size() + (to - from) > m_loopBytes.capacity()) {
        dropLoopCache();
        return;
    }
    m_loopBytes.insert(m_loopBytes.end(), piece + (from - pcmOffset), piece + size);
}

void XAudio2StreamingAudioPlayer::dropLoopCache()
{
    m_loopCache = LoopCache::Idle;
    std::vector<uint8_t>().swap(m_loopBytes);
}

uint32_t XAudio2StreamingAudioPlayer::restartFor(uint32_t position) const
{
    // WAVE and Ogg data decode the same at any position. Compressed data
    // is decoded afresh from a read known to lead to the position, unless
    // the decoder's state is that of this player's read that ended there.
    if (m_pcmPositions || position == 0) {
        return m_pcmPositions ? StreamReadAhead::NoRestart : 0;
    }
    if (position == m_decoderNext) {
        return m_lastReadBegin;
    }
    if (position == m_loopStartReadPosition) {
        return m_loopStartRestart;
    }
    return 0;
}

void XAudio2StreamingAudioPlayer::readPcm(uint32_t position, uint32_t* read, uint32_t* written)
{
    const uint32_t restartAt = restartFor(position);
    // Where a later pass that starts at this read restarts the decoder.
    m_lastReadRestart = restartAt;
    m_lastReadBegin = position;
    readDecoded(position, restartAt, read, written);
    m_decoderNext = position + *read;
}

void XAudio2StreamingAudioPlayer::readDecoded(
    uint32_t position, uint32_t restartAt, uint32_t* read, uint32_t* written)
{
    if (!m_readAheads.empty()) {
        std::shared_ptr<StreamReadAhead> ahead = std::move(m_readAheads.front());
        m_readAheads.erase(m_readAheads.begin());
        const bool taken = ahead->take(position, restartAt, m_bufferSize, m_readBuffer, read, written);
        m_spareBuffers.push_back(ahead->cancel());
        if (taken) {
            // Taken before a worker got to it: the read after it still
            // waits to be queued.
            if (std::shared_ptr<StreamReadAhead> next = ahead->releaseFollower()) {
                m_xaudio2Device->getDecodePool().submit(std::move(next));
            }
            return;
        }
        // The reads go elsewhere than foreseen (the loop settings changed):
        // the later ones foreseen are no good either.
        cancelReadAheadsLocked(0);
    }
    if (m_turns) {
        m_turns->read(
            *m_decoder, this, restartAt, position, m_readBuffer.data(), m_bufferSize, read, written);
    } else {
        StreamReadAhead::read(
            *m_decoder, restartAt, position, m_readBuffer.data(), m_bufferSize, read, written);
    }
}

void XAudio2StreamingAudioPlayer::startReadAhead()
{
    Threading::MutexScopedLock lock(m_refillMutex);
    if (m_endReached || !m_voice) {
        cancelReadAheadsLocked(0);
        return;
    }
    // The reads the next refill makes unless the loop settings change
    // first: where this pass goes on, or where the loop wraps to at its end;
    // and when that read will end its pass, the wrap after it, which the
    // same refill needs to fill its buffer. A loop kept in memory needs no
    // read.
    const uint64_t loopStart = uint64_t(m_passBegin) * m_frameBytes;
    const bool keptNow = m_loopCache == LoopCache::Complete ||
        (m_loopCache == LoopCache::Capturing && loopStart + m_loopBytes.size() == m_soundEndPcm);
    uint32_t wanted[2] = {};
    uint32_t restarts[2] = {StreamReadAhead::NoRestart, StreamReadAhead::NoRestart};
    size_t count = 0;
    uint64_t pcm = m_pcmWritten;
    if (!m_playingLoopCache && m_readPosition < m_endPosition) {
        wanted[count++] = m_readPosition;
    } else if (m_loopEnabled && !keptNow) {
        wanted[count++] = m_loopStartReadPosition;
        pcm = m_loopStartPcm;
    }
    if (count != 0) {
        restarts[0] = restartFor(wanted[0]);
    }
    // Only where a read decodes the same whatever came before it: a
    // compressed decoder read ahead where the refill does not go would
    // decode the reads after it differently.
    if (count != 0 && m_pcmPositions && m_loopEnabled && m_loopCache == LoopCache::Idle) {
        const uint64_t dataPcm = uint64_t(m_decoder->getTotalUnits()) * m_frameBytes;
        const uint64_t passEnd = m_passLength != 0
            ? std::min(dataPcm, (uint64_t(m_passBegin) + m_passLength) * m_frameBytes)
            : dataPcm;
        if (pcm + m_bufferSize >= passEnd) {
            wanted[count++] = m_loopStartReadPosition;
        }
    }
    size_t kept = 0;
    while (kept < m_readAheads.size() && kept < count && m_readAheads[kept]->getPosition() == wanted[kept] &&
        m_readAheads[kept]->getRestart() == restarts[kept]) {
        ++kept;
    }
    cancelReadAheadsLocked(kept);
    // In the order the refill makes them: a read follows the one before it
    // on its worker, so that each goes on where the one before left off.
    for (size_t i = kept; i < count; ++i) {
        std::vector<uint8_t> buffer;
        if (!m_spareBuffers.empty()) {
            buffer = std::move(m_spareBuffers.back());
            m_spareBuffers.pop_back();
        }
        auto ahead = std::make_shared<StreamReadAhead>(
            m_decoder.get(), m_turns, this, wanted[i], restarts[i], m_bufferSize, std::move(buffer));
        const bool chained = i != 0 && m_readAheads[i - 1]->follow(ahead);
        m_readAheads.push_back(ahead);
        if (!chained) {
            m_xaudio2Device->getDecodePool().submit(std::move(ahead));
        }
    }
    // The second read ahead is wanted only at the end of a pass: its buffer
    // is not kept for the rest of it.
    if (m_spareBuffers.size() > 1) {
        m_spareBuffers.resize(1);
    }
}

void XAudio2StreamingAudioPlayer::cancelReadAhead()
{
    Threading::MutexScopedLock lock(m_refillMutex);
    cancelReadAheadsLocked(0);
}

void XAudio2StreamingAudioPlayer::cancelReadAheadsLocked(size_t keep)
{
    while (m_readAheads.size() > keep) {
        m_spareBuffers.push_back(m_readAheads.back()->cancel());
        m_readAheads.pop_back();
    }
}

} // namespace Nerova
