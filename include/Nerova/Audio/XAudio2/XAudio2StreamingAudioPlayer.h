// Plays long sounds one second at a time: two buffers of one second each
// take turns at the voice, and each is filled whole, across as many loop
// seams as fall inside it, so the voice always holds at least a second less
// one polling pass of sound. The PCM comes from decoder reads of one second
// each, which follow the loop range as it stands at every read; the read
// after the current one is decoded ahead on the device's decode pool. A loop
// of at most one second is kept in memory once a pass has played it whole,
// so that a short loop costs no decoding however often it repeats.
// Compressed data (MP3) decodes from the state earlier reads left: a pass
// that does not go on where this player's last read ended (a wrap, another
// player of the same decoder in between) restarts the decoder a read
// earlier, so that every pass decodes what a pass from the start would.
#pragma once

#include <Nerova/Audio/XAudio2/XAudio2AudioPlayerBase.h>
#include <Nerova/Threading/Mutex.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Nerova {

class DecoderReadTurns;
class StreamReadAhead;

class XAudio2StreamingAudioPlayer : public XAudio2AudioPlayerBase {
public:
    explicit XAudio2StreamingAudioPlayer(XAudio2AudioDevice* device);
    ~XAudio2StreamingAudioPlayer() override;

    /// Allocates the buffers of one second each.
    void initializeDecoder(AudioDecoder* decoder, bool enable3D) override;

    /// The loop values are read at every decoder read.
    void play() override;
    /// Also drops the read decoded ahead.
    void stop() override;
    /// Keeps the voice fed. A decoder read that fails, or that gives nothing
    /// before the end of the data (a file cut while it plays), stops the
    /// player and is raised.
    bool polling() override;
    /// While playing, the new range applies from the next read on: the pass
    /// wraps at the new end to the new begin. WAVE and Ogg data are read at
    /// PCM positions, so every begin is exact; compressed data finds a begin
    /// by decoding up to it. A begin at or past the end of the data loops
    /// the whole data, as the in-memory player does.
    void setLoopRange(uint32_t begin, uint32_t length) override;

    uint32_t getBufferSize() const { return m_bufferSize; }

private:
    enum class LoopCache { Idle, Capturing, Complete };

    /// Fills the free buffer with the next second of the playback and
    /// submits it; the last one of a playback that ends may be shorter.
    /// False when nothing was left to submit.
    bool submitNextBuffer();
    /// Makes the next piece of the playback current: from a new read, or the
    /// loop kept in memory. False once a pass without loop has ended.
    bool nextPiece();
    /// One decoder read, and the part of it that this pass plays as the
    /// current piece (possibly none).
    void readNextPiece();
    /// Back to the loop start (or the start of the data) for the next pass.
    void wrapToLoopStart();
    /// Where the next pass starts for the loop range as it stands now.
    void locateLoopStart();
    /// Keeps the bytes of a piece that belong to the loop, while the loop
    /// is short enough to be kept.
    void captureLoop(const uint8_t* piece, uint32_t size, uint64_t pcmOffset);
    void dropLoopCache();
    /// The decoder's read into the read buffer, with the decoder restarted
    /// first where compressed data needs it.
    void readPcm(uint32_t position, uint32_t* read, uint32_t* written);
    /// The read itself: from the read decoded ahead when it is this one.
    void readDecoded(uint32_t position, uint32_t restartAt, uint32_t* read, uint32_t* written);
    /// Where the decoder restarts for a read at `position` unless its state
    /// goes on from this player's last read; StreamReadAhead::NoRestart for
    /// data that decodes the same at any position.
    uint32_t restartFor(uint32_t position) const;
    /// Queues the reads the next refill will make on the decode pool.
    void startReadAhead();
    /// Drops the reads decoded ahead; no worker touches the decoder after.
    void cancelReadAhead();
    /// Drops those after the first `keep`, with the refill mutex held.
    void cancelReadAheadsLocked(size_t keep);
    /// Stops without a word from the voice, on the way out of a failure.
    void abandon() noexcept;

    Threading::Mutex m_refillMutex;
    std::vector<uint8_t> m_submittedBuffer;
    std::vector<uint8_t> m_fillBuffer;
    /// The last read's PCM, from which pieces are copied into the buffers.
    std::vector<uint8_t> m_readBuffer;
    /// The reads decoded ahead, in the order the refills will make them,
    /// and the buffers that the next ones fill.
    std::vector<std::shared_ptr<StreamReadAhead>> m_readAheads;
    std::vector<std::vector<uint8_t>> m_spareBuffers;
    uint32_t m_bufferSize = 0;
    uint32_t m_frameBytes = 1;
    // WAVE and Ogg: source positions are PCM bytes, so any loop begin can be
    // read from directly.
    bool m_pcmPositions = false;
    // Compressed data: whose read the decoder's state belongs to.
    std::shared_ptr<DecoderReadTurns> m_turns;

    // The loop range as the passes play it: the stored one, or the whole
    // data for a begin past its end.
    uint32_t m_passBegin = 0;
    uint32_t m_passLength = 0;

    uint32_t m_readPosition = 0;
    uint32_t m_loopStartOffset = 0;
    uint32_t m_loopStartReadPosition = 0;
    // Compressed data: where the decoder restarts for a pass from the loop
    // start (see restartFor).
    uint32_t m_loopStartRestart = 0;
    // Compressed data: where this player's last read ended, where it began,
    // and where a pass from it restarts the decoder.
    uint32_t m_decoderNext = 0;
    uint32_t m_lastReadBegin = 0;
    uint32_t m_lastReadRestart = 0;
    // PCM bytes decoded before the read at m_loopStartReadPosition: where the
    // byte count of a pass restarts when it wraps.
    uint32_t m_loopStartPcm = 0;
    uint32_t m_endPosition = 0;
    uint32_t m_pcmWritten = 0;
    // The PCM bytes of the whole data when the playback began.
    uint64_t m_dataPcm = 0;
    bool m_endReached = false;
    bool m_loopStartFound = false;
    // The next pass starts at a loop start that no pass has located yet.
    bool m_seekingLoopStart = false;
    // Some sound came since the last wrap: a loop that gives none ends the
    // playback instead of wrapping for ever.
    bool m_soundSinceWrap = false;

    // The bytes not yet copied of the current piece, in the read buffer or
    // the loop cache, and the PCM offset in the data of the first of them.
    const uint8_t* m_piece = nullptr;
    uint32_t m_pieceLeft = 0;
    uint64_t m_piecePcm = 0;
    // The last byte of sound that a read gave ended here (PCM offset).
    uint64_t m_soundEndPcm = 0;

    std::vector<uint8_t> m_loopBytes;
    LoopCache m_loopCache = LoopCache::Idle;
    // The current pass plays the kept loop instead of reads.
    bool m_playingLoopCache = false;
};

} // namespace Nerova
