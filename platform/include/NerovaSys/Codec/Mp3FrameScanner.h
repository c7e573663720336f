#pragma once

#include <NerovaSys/Codec/Mp3FrameHeader.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace Nerova::Sys {

/// Counts the frames of one MPEG Layer-3 stream fed in successive pieces of any
/// size. It finds frames exactly as the converter does (same stream as the
/// reference, whole frames only, junk skipped byte by byte), so the frame count
/// of a scan is the frame count a conversion of the same bytes decodes.
class Mp3FrameScanner {
public:
    /// `windowBytes`, when not 0, is a stretch length for which the scanner
    /// finds the most whole frames any stretch of the data holds.
    explicit Mp3FrameScanner(const Mp3FrameHeader& reference, uint32_t windowBytes = 0);

    /// Scans the next piece of the data.
    void feed(const void* data, size_t size);

    uint64_t frames() const { return m_frames; }
    /// Bytes fed so far.
    uint64_t bytesFed() const { return m_bytesFed; }
    /// Shortest and longest frame seen; 0 before the first frame.
    uint32_t minFrameBytes() const { return m_minFrameBytes; }
    uint32_t maxFrameBytes() const { return m_maxFrameBytes; }
    /// The most whole frames in any stretch of windowBytes of the data.
    uint64_t maxFramesInWindow() const { return m_maxFramesInWindow; }
    uint32_t windowBytes() const { return m_windowBytes; }

private:
    // Scans [data, data + size), whose first byte is at `base` in the data, and
    // returns the bytes to carry into the next piece.
    size_t scan(const uint8_t* data, size_t size, uint64_t base);

    Mp3FrameHeader m_reference;
    std::vector<uint8_t> m_carry; // start of a frame cut by the end of the previous piece
    uint64_t m_frames = 0;
    uint64_t m_bytesFed = 0;
    uint32_t m_minFrameBytes = 0;
    uint32_t m_maxFrameBytes = 0;
    uint32_t m_windowBytes = 0;
    std::deque<uint64_t> m_window; // starts of the frames in the current window
    uint64_t m_maxFramesInWindow = 0;
};

} // namespace Nerova::Sys
