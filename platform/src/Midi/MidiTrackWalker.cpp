#include <NerovaSys/Midi/MidiTrackWalker.h>

namespace Nerova::Sys {

namespace {

constexpr uint8_t SystemExclusive = 0xF0;
constexpr uint8_t SystemExclusiveEscape = 0xF7;
constexpr uint8_t Meta = 0xFF;
constexpr uint8_t EndOfTrack = 0x2F;

} // namespace

bool MidiTrackWalker::readVariableLength(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (next_ >= end_) return false;
        const uint8_t byte = *next_++;
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    return rules_.longNumber == LongNumber::EndsAtFourthByte;
}

MidiTrackWalker::Step MidiTrackWalker::next(MidiTrackEvent& event) {
    event = MidiTrackEvent();
    if (done_ || next_ >= end_) return finish(Step::End);

    uint32_t delta = 0;
    if (!readVariableLength(delta)) return finish(Step::CutShort);
    tick_ += delta;
    if (next_ >= end_) return finish(Step::CutShort);

    uint8_t status = *next_;
    if (status < 0x80) {
        // Running status: the byte is the first data byte of another event
        // of the kind before.
        if (previousStatus_ == 0) return finish(Step::NoStatus);
        status = previousStatus_;
    } else {
        ++next_;
    }
    event.status = status;
    if (status < 0xF0 || rules_.runningStatus == RunningStatus::AnyEvent) previousStatus_ = status;

    if (status < 0xF0) {
        // Program change and channel pressure take one data byte, the others two.
        const size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (size_t(end_ - next_) < dataBytes) return finish(Step::CutShort);
        event.data = next_;
        next_ += dataBytes;
        return Step::Event;
    }
    if (status == Meta) {
        if (next_ >= end_) return finish(Step::CutShort);
        event.metaType = *next_++;
        event.hasMetaType = true;
    } else if (status != SystemExclusive && status != SystemExclusiveEscape) {
        // The other system messages have no place in a file and carry no data.
        return Step::Event;
    }
    // System-exclusive messages (whole ones and F7 packets) and meta events
    // carry their length as a variable-length number, so long ones are
    // skipped whole.
    if (!readVariableLength(event.length)) return finish(Step::CutShort);
    event.hasLength = true;
    if (uint64_t(end_ - next_) < event.length) return finish(Step::CutShort);
    event.data = next_;
    next_ += event.length;
    if (status == Meta && event.metaType == EndOfTrack) done_ = true;
    return Step::Event;
}

} // namespace Nerova::Sys
