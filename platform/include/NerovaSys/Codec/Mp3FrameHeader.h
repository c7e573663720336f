#pragma once

#include <NerovaSys/Codec/Mp3Format.h>

#include <cstddef>
#include <cstdint>

namespace Nerova::Sys {

/// One decoded MPEG audio frame header, restricted to what the converter
/// decodes: Layer III of MPEG-1 (32, 44.1, 48 kHz) or MPEG-2 (16, 22.05, 24 kHz)
/// with a listed bitrate. Free-format frames (no bitrate) and MPEG-2.5 are not
/// decoded: their frame length cannot be known from the header alone, or the
/// engine's format record has no room for them.
class Mp3FrameHeader {
public:
    /// Outcome of a search for the next frame in a block of bytes.
    enum class Search {
        Found, ///< an accepted whole frame starts at the offset
        Partial, ///< a frame starts at the offset, but the block ends before it
        ///< (or before the header that would confirm it) ends
        None, ///< no frame start in the block (at most 3 bytes may still begin one)
    };

    /// Where the block of a search stands in the data.
    struct Context {
        /// The block starts where the frame before it ended: a header right
        /// there continues the stream and is taken as it is.
        bool inSync = false;
        /// The block runs to the end of the data.
        bool atEnd = false;
    };

    /// Bytes of a frame header.
    static constexpr size_t Size = 4;

    /// Decodes the four bytes at `bytes`; false when they are no header of a
    /// decodable frame.
    static bool parse(const uint8_t* bytes, Mp3FrameHeader& header);

    /// Looks for the first frame in [data, data + size) that belongs to the
    /// same stream as `reference` (see sameStream; any stream when it is
    /// null), trying every byte position. Four bytes that look like a header
    /// prove little: apart from a header where the previous frame ended
    /// (context.inSync), a frame is accepted only when the two headers that
    /// follow it back to back agree (same stream), or when an ID3v1 tag or
    /// the end of the data (fewer than 4 bytes after a whole frame) comes
    /// before them.
    /// Otherwise the search goes on at the next byte. A frame that cannot be
    /// decided yet because the block ends too soon is Partial (never at the
    /// end, except a frame in sync that runs past it). On Found and Partial,
    /// `offset` and `header` describe the frame; on None, `offset` is where a
    /// header could still begin (size - 3 at most).
    static Search find(const uint8_t* data, size_t size, const Mp3FrameHeader* reference, Context context,
        size_t& offset, Mp3FrameHeader& header);

    /// True when both frames decode to the same PCM format: same MPEG version,
    /// sampling rate and channel count. Frames of another stream inside the data
    /// are skipped as junk, since a converter has one output format.
    bool sameStream(const Mp3FrameHeader& other) const;

    int mpegVersion() const { return m_version; }
    uint32_t bitrateKbps() const { return m_bitrateKbps; }
    uint32_t sampleRate() const { return m_sampleRate; }
    uint16_t channels() const { return m_channels; }
    bool padding() const { return m_padding; }

    /// Length of the whole frame, header included.
    uint32_t frameBytes() const;
    /// PCM samples per channel in one frame: 1152 (MPEG-1) or 576 (MPEG-2).
    uint32_t samplesPerFrame() const;

    /// The Layer-3 source format record made from this frame: the bitrate gives
    /// the bytes per second, the block size follows the 1152-sample formula for
    /// both versions.
    Mp3SourceFormat sourceFormat() const;

    /// A reference header for a source format record (for matching frames);
    /// false when the record names no decodable stream.
    static bool fromSourceFormat(const Mp3SourceFormat& format, Mp3FrameHeader& header);

private:
    int m_version = 0; // 1 or 2
    uint32_t m_bitrateKbps = 0;
    uint32_t m_sampleRate = 0;
    uint16_t m_channels = 0;
    bool m_padding = false;
};

} // namespace Nerova::Sys
