// The order in which streaming players read one compressed decoder. Sounds
// of one cached file share its decoder, and an MP3 decoder's state after a
// read (the bits its frames borrow from the frames before them, the sound
// they overlap) is what the next read decodes from: a read of another
// player, or its restart, in between two reads of one player would make the
// second decode from the other's place. This record knows whose read the
// decoder's state belongs to and where that read ended, so that a read that
// does not go on from its own player's last one restarts the decoder first.
#pragma once

#include <Nerova/Base/NonCopyable.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace Nerova {

class AudioDecoder;

class DecoderReadTurns : public NonCopyable {
public:
    /// The one record of `decoder`, shared by every player that reads it;
    /// it goes with the last of them.
    static std::shared_ptr<DecoderReadTurns> of(AudioDecoder* decoder);

    /// The decoder's whole data decoded into memory (an in-memory player's
    /// initialisation): between two reads of the players that stream it,
    /// whose next reads then restart the decoder.
    static void fillOnMemoryBuffer(AudioDecoder& decoder);

    /// A play of `reader`: the decoder starts afresh at the start of the data.
    void restart(AudioDecoder& decoder, const void* reader);

    /// The read at `position` for `reader` (see StreamReadAhead::read): as
    /// it stands when the decoder's state is that of this reader's last
    /// read, which ended at `position`; otherwise restarted at `restartAt`.
    void read(AudioDecoder& decoder, const void* reader, std::uint32_t restartAt, std::uint32_t position,
        void* buffer, std::uint32_t size, std::uint32_t* sourceRead, std::uint32_t* pcmWritten);

    DecoderReadTurns() = default;

private:
    // Held over the whole of a restart and its reads, so that another
    // player's read cannot come between them.
    std::mutex m_mutex;
    const void* m_reader = nullptr;
    std::uint32_t m_next = 0;
};

} // namespace Nerova
