#include <Nerova/Audio/MidiDecoder.h>

#include "DecoderSupport.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/IO/Stream.h>
#include <NerovaSys/Midi/MidiChunkWalker.h>
#include <NerovaSys/Midi/MidiFile.h>
#include <NerovaSys/Midi/MidiTickScale.h>
#include <NerovaSys/Midi/MidiTrackWalker.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Nerova {

namespace {

constexpr std::uint8_t ControlChange = 0xB0;
constexpr std::uint8_t Meta = 0xFF;
constexpr std::uint8_t ChannelVolumeController = 7;
constexpr std::uint8_t LoopPointController = 111;
constexpr std::uint8_t LoudestVolume = 127;

// Meta events whose data has one fixed size; the others (texts, names,
// sequencer-specific data, types not listed here) are skipped by their length.
struct FixedMetaLength {
    std::uint8_t type;
    std::uint32_t length;
};
constexpr FixedMetaLength FixedMetaLengths[] = {
    {0x00, 2}, // sequence number
    {0x20, 1}, // channel prefix
    {0x21, 1}, // port
    {0x2F, 0}, // end of track
    {0x51, 3}, // tempo
    {0x54, 5}, // SMPTE offset
    {0x58, 4}, // time signature
    {0x59, 2}, // key signature
};

const FixedMetaLength* findFixedMetaLength(std::uint8_t type)
{
    for (const FixedMetaLength& entry : FixedMetaLengths) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

// Meta events carry a type below 0x80, and the types with one fixed size
// that size.
void checkMeta(const Sys::MidiTrackEvent& event)
{
    if (event.status != Meta || !event.hasMetaType) {
        return;
    }
    if (event.metaType >= 0x80) {
        NR_THROW(InvalidFormatException, "invalid meta event.");
    }
    if (!event.hasLength) {
        return;
    }
    const FixedMetaLength* fixed = findFixedMetaLength(event.metaType);
    if (fixed != nullptr && fixed->length != event.length) {
        NR_THROW(InvalidFormatException, "invalid meta event data lendth.");
    }
}

} // namespace

MidiDecoder::MidiDecoder() = default;

MidiDecoder::~MidiDecoder() = default;

void MidiDecoder::attachStream(Stream* source)
{
    if (source == nullptr) {
        NR_THROW(ArgumentException);
    }
    m_source.reset(source, true);
    m_volumeEvents.clear();
    m_loopTick = 0;
    m_timeDivision = 0;
    // The walk needs the file's offsets and every chunk's bytes: the whole
    // file is read at once (the player keeps all of it in memory anyway).
    source->seek(0, SeekOrigin::Begin);
    const std::int64_t length = std::max<std::int64_t>(source->getLength(), 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    bytes.resize(DecoderSupport::readFully(*source, bytes.data(), bytes.size()));
    Sys::MidiChunkWalker chunks(bytes.data(), bytes.size());
    parseHeader(chunks);
}

void MidiDecoder::parseHeader(Sys::MidiChunkWalker& chunks)
{
    switch (chunks.readHeader()) {
    case Sys::MidiChunkWalker::Header::Ok:
        break;
    case Sys::MidiChunkWalker::Header::CutShort:
        NR_THROW(EndOfStreamException);
    case Sys::MidiChunkWalker::Header::NotMidi:
        NR_THROW(InvalidFormatException);
    }
    m_timeDivision = chunks.header().division;
    // The loop tick converts by the division, and the player times the
    // notes by it: a division that gives no time makes a file that cannot
    // play.
    if (!Sys::MidiTickScale::isTimeable(chunks.header().division)) {
        NR_THROW(InvalidFormatException, "invalid time division.");
    }

    // The loop point is the last control change 111 of the first track
    // that has one; one at tick 0 is the same as none.
    m_loopTick = 0;
    std::uint32_t runningLoop = 0;
    std::size_t events = 0;
    Sys::MidiTrackChunk track;
    while (chunks.nextTrack(track)) {
        parseTrack(track, runningLoop, events);
        if (m_loopTick == 0) {
            m_loopTick = runningLoop;
        }
    }
    // Fewer track chunks than the header declares: the file was cut short.
    if (chunks.tracksRead() < chunks.header().trackCount) {
        NR_THROW(InvalidFormatException);
    }
}

void MidiDecoder::parseTrack(const Sys::MidiTrackChunk& track, std::uint32_t& loopTick, std::size_t& events)
{
    // A data byte repeats the last channel message (meta and system
    // exclusive events in between leave it alone, as writers expect), and a
    // variable-length number ends at its fourth byte. The track ends at its
    // end-of-track event, or at its declared end; anything cut short before
    // is damage.
    Sys::MidiTrackWalker walker(track.data, track.size, {Sys::MidiTrackWalker::LongNumber::EndsAtFourthByte});
    for (;;) {
        Sys::MidiTrackEvent event;
        const Sys::MidiTrackWalker::Step step = walker.next(event);
        if (step == Sys::MidiTrackWalker::Step::End) {
            break;
        }
        if (step == Sys::MidiTrackWalker::Step::NoStatus) {
            NR_THROW(InvalidFormatException, "invalid status byte.");
        }
        checkMeta(event);
        if (step == Sys::MidiTrackWalker::Step::CutShort) {
            NR_THROW(InvalidFormatException);
        }
        // The player loads every event; more than any piece holds would
        // take it hundreds of megabytes.
        if (++events > Sys::MidiFile::MaxEvents) {
            NR_THROW(InvalidFormatException, "the file holds more than %u events.",
                static_cast<unsigned>(Sys::MidiFile::MaxEvents));
        }
        if ((event.status & 0xF0) == ControlChange) {
            const std::uint8_t controller = event.data[0];
            const std::uint8_t value = event.data[1];
            if (controller == LoopPointController) {
                loopTick = static_cast<std::uint32_t>(walker.tick());
            } else if (controller == ChannelVolumeController) {
                const std::size_t valuePosition =
                    track.offset + static_cast<std::size_t>(event.data + 1 - track.data);
                m_volumeEvents.add({static_cast<std::int32_t>(valuePosition), value});
            }
        }
    }
}

std::uint32_t MidiDecoder::getTotalUnits() const
{
    std::fputs("Midi::getTotalUnits() Undefined.", stdout);
    return 0;
}

void MidiDecoder::getLoopRange(std::uint32_t* begin, std::uint32_t* length) const
{
    if (begin) {
        *begin = m_loopTick;
    }
    if (length) {
        *length = m_timeDivision;
    }
}

void MidiDecoder::fillOnMemoryBuffer()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_source) {
        return;
    }
    const std::int64_t length = std::max<std::int64_t>(m_source->getLength(), 0);
    ByteBuffer image(static_cast<std::size_t>(length));
    m_source->seek(0, SeekOrigin::Begin);
    image.resize(DecoderSupport::readFully(*m_source, image.getData(), image.getSize()));
    m_image = std::move(image);
    if (m_normaliseVolumes) {
        normaliseVolumes();
    }
    m_source.reset();
}

void MidiDecoder::normaliseVolumes()
{
    // Every channel volume moves by the same amount, so the balance between
    // channels stays. A damaged value byte (top bit set) is no volume: it
    // neither sets the amount nor is changed, so the shift cannot wrap the
    // real volumes into status bytes.
    std::int32_t loudest = 0;
    for (const MidiVolumeEvent& event : m_volumeEvents) {
        if (event.value <= LoudestVolume) {
            loudest = std::max(loudest, event.value);
        }
    }
    const std::int32_t delta = LoudestVolume - loudest;
    if (delta == 0) {
        return;
    }
    std::uint8_t* data = m_image.getData();
    const std::size_t size = m_image.getSize();
    for (const MidiVolumeEvent& event : m_volumeEvents) {
        if (event.value <= LoudestVolume && static_cast<std::size_t>(event.offset) < size) {
            data[event.offset] = static_cast<std::uint8_t>(data[event.offset] + delta);
        }
    }
}

void MidiDecoder::readPcm(std::uint32_t, void*, std::uint32_t, std::uint32_t*, std::uint32_t*)
{
    NR_THROW(InvalidOperationException);
}

void MidiDecoder::resetDecoder() { NR_THROW(InvalidOperationException); }

} // namespace Nerova
