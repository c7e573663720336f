#include <Nerova/Audio/XAudio2/XAudio2StreamingAudioPlayer.h>

#include "../AudioFailure.h"
#include "../DecoderSupport.h"

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/XAudio2/StreamDecodePool.h>
#include <Nerova/Audio/XAudio2/StreamReadAhead.h>
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>
#include <Nerova/Base/Exception.h>

#include <NerovaSys/Audio/VoiceBuffer.h>

#include <algorithm>
#include <utility>

namespace Nerova {

namespace {

uint32_t frameBytesOf(const WaveFormat& format)
{
    return std::max<uint32_t>(1u, uint32_t(format.bitsPerSample) * format.channels / 8u);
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
    const uint32_t frameBytes = frameBytesOf(*m_decoder->getWaveFormat());
    const uint32_t perSecond = std::min(m_decoder->getBytesPerSecond(), DecoderSupport::MaxBytesPerSecond);
    m_bufferSize = std::max(frameBytes, perSecond / frameBytes * frameBytes);
    m_submittedBuffer.assign(m_bufferSize, 0);
    m_fillBuffer.assign(m_bufferSize, 0);
}

void XAudio2StreamingAudioPlayer::stop()
{
    // Before the decoder restarts: a read still decoding for the pass that
    // ends here must not land in the next one.
    cancelReadAhead();
    XAudio2AudioPlayerBase::stop();
}

void XAudio2StreamingAudioPlayer::play()
{
    stop();
    createVoice();
    m_decoder->resetDecoder();
    {
        Threading::MutexScopedLock lock(m_refillMutex);
        m_readPosition = 0;
        m_endPosition = m_decoder->getSourceDataSize();
        m_pcmWritten = 0;
        m_loopStartReadPosition = 0;
        m_loopStartOffset = 0;
        m_loopStartPcm = 0;
        m_endReached = false;
        m_loopStartFound = false;
        m_seekingLoopStart = false;
    }
    readNextBuffer();
    startVoice();
    startReadAhead();
}

bool XAudio2StreamingAudioPlayer::polling()
{
    if (!m_voice || !m_playing) return false;
    if (m_pausing) return true;

    Sys::VoiceState state;
    m_voice->getState(state);
    // Refill only when fewer than two are queued: the buffer overwritten
    // next has then finished playing.
    if (!m_endReached && state.buffersQueued < 2) {
        if (m_readPosition >= m_endPosition) {
            if (m_loopEnabled) {
                wrapToLoopStart();
            } else {
                m_endReached = true;
            }
        }
        if (!m_endReached) {
            readNextBuffer();
            startReadAhead();
        }
    }
    // Once the last buffer went out nothing more is read, whatever the loop
    // flag says now: a loop switched on after that would otherwise leave a
    // silent player that never ends.
    if (m_endReached && state.buffersQueued == 0) {
        stop();
        return false;
    }
    update3D();
    return true;
}

void XAudio2StreamingAudioPlayer::wrapToLoopStart()
{
    Threading::MutexScopedLock lock(m_refillMutex);
    m_readPosition = m_loopStartReadPosition;
    m_endPosition = m_decoder->getSourceDataSize();
    // Every pass counts its bytes from the loop start again, also when the
    // previous one ran to the end of the data rather than to a loop end.
    m_pcmWritten = m_loopStartPcm;
    m_seekingLoopStart = !m_loopStartFound;
}

void XAudio2StreamingAudioPlayer::readPcm(uint32_t position, uint32_t* read, uint32_t* written)
{
    if (m_readAhead) {
        std::shared_ptr<StreamReadAhead> ahead = std::move(m_readAhead);
        const bool taken = ahead->take(position, m_bufferSize, m_fillBuffer, read, written);
        m_spareBuffer = ahead->cancel();
        if (taken) {
            return;
        }
    }
    m_decoder->readPcm(position, m_fillBuffer.data(), m_bufferSize, read, written);
}

void XAudio2StreamingAudioPlayer::startReadAhead()
{
    Threading::MutexScopedLock lock(m_refillMutex);
    if (m_readAhead || m_endReached || !m_voice) {
        return;
    }
    // The read the next refill makes unless the loop settings change first:
    // where this pass goes on, or where the loop wraps to at its end.
    uint32_t next = m_readPosition;
    if (next >= m_endPosition) {
        if (!m_loopEnabled) {
            return;
        }
        next = m_loopStartReadPosition;
    }
    m_readAhead =
        std::make_shared<StreamReadAhead>(m_decoder.get(), next, m_bufferSize, std::move(m_spareBuffer));
    m_xaudio2Device->getDecodePool().submit(m_readAhead);
}

void XAudio2StreamingAudioPlayer::cancelReadAhead()
{
    Threading::MutexScopedLock lock(m_refillMutex);
    if (m_readAhead) {
        m_spareBuffer = m_readAhead->cancel();
        m_readAhead.reset();
    }
}

void XAudio2StreamingAudioPlayer::readNextBuffer()
{
    Threading::MutexScopedLock lock(m_refillMutex);

    const uint64_t frameBytes = frameBytesOf(*m_decoder->getWaveFormat());
    const uint64_t loopStart = uint64_t(m_loopBegin) * frameBytes;
    // A pass that must begin at a loop start not yet located decodes from
    // the start of the data and drops what lies before the loop start.
    const bool seeking = m_seekingLoopStart && m_loopEnabled && m_loopBegin != 0 && !m_loopStartFound;
    m_seekingLoopStart = false;

    uint32_t read = 0;
    uint32_t written = 0;
    uint32_t readBegin = 0;
    uint32_t pcmBefore = 0;
    do {
        readBegin = m_readPosition;
        pcmBefore = m_pcmWritten;
        read = 0;
        written = 0;
        readPcm(m_readPosition, &read, &written);
        written = std::min(written, m_bufferSize);
        m_readPosition += read;
        m_pcmWritten += written;
    } while (seeking && (read != 0 || written != 0) && m_pcmWritten <= loopStart);
    if (read == 0 && written == 0) {
        // A source that gives nothing more (truncated data) ends the pass
        // here instead of being asked again and again.
        m_endPosition = m_readPosition;
    }

    // The bytes of the fill buffer to submit: [begin, end).
    uint32_t begin = 0;
    uint32_t end = written;
    if (m_loopEnabled) {
        if (m_loopBegin == 0 && m_loopLength == 0) {
            m_loopStartReadPosition = 0;
            m_loopStartPcm = 0;
            m_endPosition = m_decoder->getSourceDataSize();
        } else {
            if (m_loopStartFound && readBegin == m_loopStartReadPosition) {
                // A later pass: this read holds the loop start.
                begin = std::min(m_loopStartOffset, written);
            } else if (m_loopBegin != 0 && !m_loopStartFound && m_pcmWritten > loopStart &&
                pcmBefore <= loopStart) {
                // The pass reached the loop start: remember where it lies.
                // The first pass plays this buffer whole; a seeking pass
                // starts at the loop start.
                m_loopStartReadPosition = readBegin;
                m_loopStartPcm = pcmBefore;
                m_loopStartOffset = uint32_t(loopStart - pcmBefore);
                m_loopStartFound = true;
                if (seeking) {
                    begin = std::min(m_loopStartOffset, written);
                }
            }
            // A loop start behind this read (the range was set after the
            // pass went by it) is located by the seeking pass after the wrap.
            const uint64_t loopEnd = (uint64_t(m_loopBegin) + m_loopLength) * frameBytes;
            // A loop end that falls on the end of this read wraps now, so
            // the next pass never starts with an empty buffer.
            if (m_loopLength != 0 && m_pcmWritten >= loopEnd) {
                const uint64_t beyond = m_pcmWritten - loopEnd;
                end = beyond >= written ? 0 : uint32_t(written - beyond);
                end = std::max(end, begin);
                m_endPosition = m_readPosition;
                m_pcmWritten = m_loopStartPcm;
            }
        }
    }

    if (end <= begin) {
        return;
    }
    Sys::VoiceBuffer buffer;
    buffer.audioData = m_fillBuffer.data() + begin;
    buffer.audioBytes = end - begin;
    buffer.endOfStream = !m_loopEnabled && m_readPosition >= m_endPosition;
    CheckAudioResult(m_voice->submitSourceBuffer(buffer));
    std::swap(m_submittedBuffer, m_fillBuffer);
}

} // namespace Nerova
