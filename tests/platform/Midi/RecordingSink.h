/*
 * Callbacks append to one log in call order and stamp each entry with the current frame, so a test
 * can play a sequence first and check order and timing afterwards.
 */
#pragma once
// A sink that records what a sequencer sends, with the frame it was sent at.

#include <NerovaSys/Midi/MidiEventSink.h>

#include <cstdint>
#include <vector>

namespace Nerova::Test {

struct Recorded {
    enum Kind { Channel, SysEx, ResetAll, Release, ReleaseAndReset } kind;
    uint64_t frame;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

class RecordingSink final : public Sys::MidiEventSink {
public:
    uint64_t frame = 0; // advanced by the test's render callback
    std::vector<Recorded> log;

    void channelMessage(uint8_t status, uint8_t data1, uint8_t data2) override
    {
        log.push_back({Recorded::Channel, frame, status, data1, data2});
    }
    // The payload is dropped, so a test can see that and when a message came but not what it held.
    void systemExclusive(const uint8_t*, uint32_t) override { log.push_back({Recorded::SysEx, frame}); }
    void resetAll() override { log.push_back({Recorded::ResetAll, frame}); }
    void releaseAll(bool resetControllers) override
    {
        log.push_back({resetControllers ? Recorded::ReleaseAndReset : Recorded::Release, frame});
    }

    // A nibble of 0 accepts any status. Otherwise the channel bits are masked off, so 0x90 finds
    // 0x93 too.
    std::vector<Recorded> only(Recorded::Kind kind, uint8_t statusHighNibble = 0) const
    {
        std::vector<Recorded> out;
        for (const Recorded& r : log)
            if (r.kind == kind && (statusHighNibble == 0 || (r.status & 0xF0) == statusHighNibble))
                out.push_back(r);
        return out;
    }
};

} // namespace Nerova::Test
