// Decoder of Ogg Vorbis data through vorbisfile, reading the source through
// the engine's own stream. It delivers 16-bit signed little-endian PCM and
// takes a loop range from the "LOOPSTART" and "LOOPLENGTH" comments.
#pragma once

#include <Nerova/Audio/PcmAudioDecoder.h>

#include <cstddef>
#include <cstdint>
#include <memory>

struct OggVorbis_File;

namespace Nerova {

class PrefixStream;

class OggDecoder : public PcmAudioDecoder {
public:
    OggDecoder();
    /// Clears the vorbisfile state and frees the decoded PCM.
    ~OggDecoder() override;

    /// Opens the Vorbis stream, builds the format and reads the loop
    /// comments. The sound is the chain's links from the first that share
    /// its rate and channel count, up to the first that does not. Data that
    /// vorbisfile refuses raises InvalidFormatException
    /// "ov_open_callbacks <reason>"; a failed allocation
    /// OutOfMemoryException.
    void attachStream(Stream* source) override;

    AudioFormatKind getFormatKind() const override { return AudioFormatKind::Ogg; }
    /// The source size is the bytes of decoded PCM: the source units of
    /// readPcm are PCM bytes.
    std::uint32_t getBytesPerSecond() const override;
    /// From the comments, in samples per channel; (0, 0) without them.
    void getLoopRange(std::uint32_t* begin, std::uint32_t* length) const override;
    /// Decodes the whole stream into memory once.
    void fillOnMemoryBuffer() override;
    /// Decoded bytes from a PCM byte position.
    void readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize, std::uint32_t* sourceRead,
        std::uint32_t* pcmWritten) override;
    void resetDecoder() override { }

    /// vorbisfile's data-source callbacks over an engine Stream.
    static std::size_t readCallback(void* buffer, std::size_t size, std::size_t count, void* stream);
    static int seekCallback(void* stream, std::int64_t offset, int whence);
    static int closeCallback(void* stream);
    static long tellCallback(void* stream);

private:
    // The decoded size in bytes (whole frames), and the sizes that follow.
    void setDecodedSize(std::uint32_t bytes);
    void readLoopComments();
    // Decodes from the current vorbisfile position into `buffer`; returns the
    // bytes placed. Called under the lock.
    std::uint32_t decodeInto(std::uint8_t* buffer, std::uint32_t size);

    // What vorbisfile reads: the links of the sound (the source may go on).
    RefPtr<PrefixStream> m_window;
    std::unique_ptr<OggVorbis_File> m_file;
    bool m_opened = false;
    // What vorbisfile allocates for the sound at most (see OggChainWalk).
    std::uint64_t m_libraryMemory = 0;
    std::int32_t m_loopStart = 0;
    std::int32_t m_loopLength = 0;
};

} // namespace Nerova
