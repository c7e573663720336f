#pragma once

#include <NerovaSys/Codec/Mp3FrameHeader.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace Nerova::Sys {

/// Counts the frames of one MPEG Layer-3 stream fed in successive pieces of any
/// size. It finds frames exactly as the converter does (same stream as the
/// reference, whole frames only, each frame confirmed by the header after it
/// unless it continues the frame before, junk skipped byte by byte), so the
/// frame count of a scan is the frame count a conversion of the same bytes
/// decodes.
class Mp3FrameScanner {
public:
    /// Frames of the stream of `reference`. `windowBytes`, when not 0, is a
    /// stretch length for which the scanner finds the most whole frames any
    /// stretch of the data holds.
    explicit Mp3FrameScanner(const Mp3FrameHeader& reference, uint32_t windowBytes = 0);
    /// Frames of whichever stream the first accepted frame belongs to: the
    /// search for where a stream starts.
    Mp3FrameScanner() = default;

    /// Scans the next piece of the data.
    void feed(const void* data, size_t size);
    /// The data ends here: settles the bytes held back, a frame only the end
    /// of the data can confirm or one cut by it. Nothing is fed after.
    void finish();

    /// Frames accepted so far.
    uint64_t frames() const { return m_frames; }
    /// The frames that the bytes held back give if the data ends here (the
    /// count that finish() would add).
    uint64_t pendingFrames() const;
    /// Bytes fed so far.
    uint64_t bytesFed() const { return m_bytesFed; }
    /// Offset in the data and header of the first accepted frame.
    std::optional<uint64_t> firstFrameOffset() const { return m_firstFrameOffset; }
    const std::optional<Mp3FrameHeader>& reference() const { return m_reference; }
    /// Shortest and longest frame seen; 0 before the first frame.
    uint32_t minFrameBytes() const { return m_minFrameBytes; }
    uint32_t maxFrameBytes() const { return m_maxFrameBytes; }
    /// The most whole frames in any stretch of windowBytes of the data.
    uint64_t maxFramesInWindow() const { return m_maxFramesInWindow; }
    uint32_t windowBytes() const { return m_windowBytes; }

private:
    // Scans [data, data + size), whose first byte is at `base` in the data, and
    // returns the bytes to carry into the next piece.
    size_t scan(const uint8_t* data, size_t size, uint64_t base, bool atEnd);
    void count(const Mp3FrameHeader& header, uint64_t start);

    std::optional<Mp3FrameHeader> m_reference;
    std::optional<uint64_t> m_firstFrameOffset;
    bool m_inSync = false; // the next byte is where the last frame ended
    std::vector<uint8_t> m_carry; // bytes not decided yet: a cut frame, or one waiting for its confirmation
    uint64_t m_frames = 0;
    uint64_t m_bytesFed = 0;
    uint32_t m_minFrameBytes = 0;
    uint32_t m_maxFrameBytes = 0;
    uint32_t m_windowBytes = 0;
    std::deque<uint64_t> m_window; // starts of the frames in the current window
    uint64_t m_maxFramesInWindow = 0;
};

} // namespace Nerova::Sys
