// One streaming player's next read, decoded ahead of need: the same
// AudioDecoder::readPcm call (position and size) the player's refill makes,
// run early on a worker of the StreamDecodePool, or on the player's own
// thread when the refill comes before any worker took it up. The refill
// uses the result only when it asks for exactly that read; otherwise it
// decodes as it always did. The player's order of reads, its loop
// accounting and what it submits are therefore those of a refill that
// decodes on the spot.
#pragma once

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Base/RefPtr.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace Nerova {

class DecoderReadTurns;

class StreamReadAhead : public NonCopyable {
public:
    /// A read that continues where the decoder's last read ended.
    static constexpr std::uint32_t NoRestart = 0xFFFFFFFFu;

    /// The refill's read of `size` bytes at `position`. With a `restartAt`
    /// other than NoRestart the decoder is reset first and decodes (and
    /// drops) the data from `restartAt` up to `position`: a compressed
    /// decoder then holds at `position` the state a pass from the start of
    /// the data would have there, so that the read decodes the same PCM.
    static void read(AudioDecoder& decoder, std::uint32_t restartAt, std::uint32_t position, void* buffer,
        std::uint32_t size, std::uint32_t* sourceRead, std::uint32_t* pcmWritten);

    /// A read of `size` bytes from `position` into `buffer` (taken over;
    /// resized to `size`), restarted at `restartAt` as `read` says; with
    /// `turns`, only when the decoder's state is not that of the last read
    /// of `reader` (see DecoderReadTurns).
    StreamReadAhead(AudioDecoder* decoder, std::shared_ptr<DecoderReadTurns> turns, const void* reader,
        std::uint32_t position, std::uint32_t restartAt, std::uint32_t size,
        std::vector<std::uint8_t> buffer);
    ~StreamReadAhead() override;

    /// The worker's part: decodes unless the read was taken or cancelled,
    /// then the read that follows it.
    void runOnWorker();

    /// The refill's part for the read at (position, restartAt, size): true with the
    /// decoded bytes swapped into `into` and the counts set when this is that
    /// read (waiting for a worker that is decoding it, decoding it here when
    /// none has begun); an error of the decoder is raised as the read would
    /// have raised it. False, with nothing decoded, for any other read.
    bool take(std::uint32_t position, std::uint32_t restartAt, std::uint32_t size,
        std::vector<std::uint8_t>& into, std::uint32_t* sourceRead, std::uint32_t* pcmWritten);

    /// The source position the read starts at.
    std::uint32_t getPosition() const { return m_position; }
    /// Where the decoder restarts before it, or NoRestart.
    std::uint32_t getRestart() const { return m_restartAt; }
    /// Makes `next` the read decoded right after this one, on the same
    /// worker, so that reads of one decoder keep their order. False when
    /// this read is decoded or cancelled already: `next` is then up to the
    /// caller.
    bool follow(std::shared_ptr<StreamReadAhead> next);
    /// The read to decode after this one, when no worker has taken it up:
    /// for the refill that took this read itself to queue.
    std::shared_ptr<StreamReadAhead> releaseFollower();

    /// No worker decodes after this returns (one that is decoding is waited
    /// for). The buffer comes back for the next read.
    std::vector<std::uint8_t> cancel();

private:
    enum class State { Queued, Running, Done, Cancelled };

    /// Claims a queued read for the calling thread; false when it was
    /// claimed already.
    bool claim();
    void decode();
    void waitUntilSettled(std::unique_lock<std::mutex>& lock);

    RefPtr<AudioDecoder> m_decoder;
    std::shared_ptr<DecoderReadTurns> m_turns;
    const void* m_reader;
    std::uint32_t m_position;
    std::uint32_t m_restartAt;
    std::uint32_t m_size;
    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_sourceRead = 0;
    std::uint32_t m_pcmWritten = 0;
    /// The decoder's failure, kept as a copy of its own: the thrown object
    /// may sit in the C++ runtime's small emergency store (memory ran out
    /// when it was thrown), and the failures of many reads kept there would
    /// leave none for the next throw, which then ends the process.
    std::unique_ptr<Exception> m_failure;
    /// The failure was out of memory, or its copy found none.
    bool m_failedForMemory = false;
    /// A failure that is no engine exception, as it was thrown.
    std::exception_ptr m_foreignFailure;
    std::shared_ptr<StreamReadAhead> m_follower;
    State m_state = State::Queued;
    std::mutex m_mutex;
    std::condition_variable m_settled;
};

} // namespace Nerova
