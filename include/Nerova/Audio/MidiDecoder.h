// Decoder of Standard MIDI Files. It produces no PCM: the synthesizer plays
// the file itself. At attach it walks the tracks once to find the loop point
// (control change 111) and every channel-volume event (control change 7);
// the fill keeps the whole file in memory with all channel volumes raised by
// one amount, so that the loudest becomes 127.
#pragma once

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Base/Array.h>
#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/Stream.h>
#include <Nerova/Threading/Mutex.h>

#include <cstdint>

namespace Nerova::Sys {
class MidiChunkWalker;
struct MidiTrackChunk;
} // namespace Nerova::Sys

namespace Nerova {

/// A channel-volume event: the file position of its value byte and that byte.
struct MidiVolumeEvent {
    std::int32_t offset = 0;
    std::int32_t value = 0;
};

class MidiDecoder : public AudioDecoder {
public:
    MidiDecoder();
    ~MidiDecoder() override;

    /// Reads the header and walks every track (chunks of other types are
    /// skipped, a longer header is followed to its end). A damaged file, or a
    /// time division that gives no time (0, or SMPTE frames no player
    /// counts), raises InvalidFormatException; a header cut short
    /// EndOfStreamException.
    void attachStream(Stream* source) override;

    AudioFormatKind getFormatKind() const override { return AudioFormatKind::Midi; }
    const WaveFormat* getWaveFormat() const override { return nullptr; }
    /// Bytes of the file image; 0 before the fill.
    std::uint32_t getSourceDataSize() const override { return static_cast<std::uint32_t>(m_image.getSize()); }
    /// MIDI data has no sample count: writes a notice to the standard output
    /// and returns 0.
    std::uint32_t getTotalUnits() const override;
    const void* getOnMemoryPcmBuffer() const override { return nullptr; }
    std::uint32_t getOnMemoryPcmBufferSize() const override { return 0; }
    std::uint32_t getBytesPerSecond() const override { return 0; }
    /// The loop tick (in the file's ticks, 0 for none) and the time division.
    void getLoopRange(std::uint32_t* begin, std::uint32_t* length) const override;
    /// Reads the whole file into memory and normalises its channel volumes;
    /// then lets the source go, so later calls do nothing.
    void fillOnMemoryBuffer() override;
    /// There is no PCM: InvalidOperationException.
    void readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize, std::uint32_t* sourceRead,
        std::uint32_t* pcmWritten) override;
    /// InvalidOperationException.
    void resetDecoder() override;

    /// The file image after the fill (empty before).
    const ByteBuffer& getFileImage() const { return m_image; }
    std::uint32_t getLoopTick() const { return m_loopTick; }
    std::uint32_t getTimeDivision() const { return m_timeDivision; }
    const Array<MidiVolumeEvent>& getVolumeEvents() const { return m_volumeEvents; }

private:
    void parseHeader(Sys::MidiChunkWalker& chunks);
    void parseTrack(const Sys::MidiTrackChunk& track, std::uint32_t& loopTick, std::size_t& events);
    void normaliseVolumes();

    RefPtr<Stream> m_source;
    ByteBuffer m_image;
    Threading::Mutex m_mutex;
    std::uint32_t m_loopTick = 0;
    std::uint32_t m_timeDivision = 0;
    Array<MidiVolumeEvent> m_volumeEvents;
    bool m_normaliseVolumes = true;
};

} // namespace Nerova
