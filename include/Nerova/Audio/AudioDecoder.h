// The interface of the four decoders (WAVE, Ogg Vorbis, MP3, MIDI) that the
// audio stream makes and the players read.
#pragma once

#include <Nerova/Audio/AudioTypes.h>
#include <Nerova/Base/RefObject.h>

#include <cstdint>

namespace Nerova {

class Stream;

class AudioDecoder : public RefObject {
public:
    /// Takes a reference to the source and reads its format header; header
    /// errors are raised here. The other operations answer from here on.
    virtual void attachStream(Stream* source) = 0;

    virtual AudioFormatKind getFormatKind() const = 0;
    /// The PCM format of the decoded data; null for MIDI.
    virtual const WaveFormat* getWaveFormat() const = 0;
    /// Size of the source data in the decoder's source units (see readPcm):
    /// the streaming player's end position.
    virtual std::uint32_t getSourceDataSize() const = 0;
    /// Length in samples per channel.
    virtual std::uint32_t getTotalUnits() const = 0;
    /// The whole decoded PCM, valid after fillOnMemoryBuffer; null before.
    virtual const void* getOnMemoryPcmBuffer() const = 0;
    /// Byte size of the whole decoded PCM, known right after attachStream.
    virtual std::uint32_t getOnMemoryPcmBufferSize() const = 0;
    /// Bytes of PCM per second of sound: the size of a streaming buffer.
    virtual std::uint32_t getBytesPerSecond() const = 0;
    /// The loop the data itself defines, in samples per channel; (0, 0) is
    /// none. The MIDI decoder gives the loop tick and the time division.
    virtual void getLoopRange(std::uint32_t* begin, std::uint32_t* length) const = 0;
    /// Decodes the whole source into memory; does nothing the second time.
    virtual void fillOnMemoryBuffer() = 0;
    /// Decodes from a source position into the buffer, at most bufferSize
    /// bytes: `sourceRead` receives the source units consumed (the next
    /// position is position + sourceRead), `pcmWritten` the bytes written.
    virtual void readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize,
        std::uint32_t* sourceRead, std::uint32_t* pcmWritten) = 0;
    /// Restarts the conversion state before playback restarts at 0.
    virtual void resetDecoder() = 0;
};

} // namespace Nerova
