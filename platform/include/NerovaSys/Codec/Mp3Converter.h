#pragma once

#include <NerovaSys/Codec/Mp3Format.h>
#include <NerovaSys/Codec/Mp3FrameHeader.h>
#include <NerovaSys/Codec/Mp3FrameScanner.h>

#include <cstddef>
#include <cstdint>
#include <memory>

struct mpg123_handle_struct;

namespace Nerova::Sys {

/// Converts MPEG Layer-3 frames to 16-bit PCM of the same rate and channels.
///
/// The converter works on whole frames only: it finds the frames in the bytes it
/// is given, hands each complete frame to the decoder and reports as used the
/// frames it decoded plus any junk skipped before them. A frame cut by the end
/// of the bytes given is left unused, to be given again at the start of the next
/// call. So a caller that advances its source position by the bytes used never
/// loses or repeats a frame, and every frame yields exactly samplesPerFrame ×
/// channels samples (a frame the decoder cannot decode yields silence).
///
/// Bytes that merely look like a header are not taken for a frame: the first
/// frame of the data, and the first after junk, must be followed by a header
/// of the same stream (or end the data; see Mp3FrameHeader::find). A frame
/// that starts where the one before it ended continues the stream. The
/// converter remembers across calls whether the next byte is such a place,
/// so each call must start where the one before it stopped, or with
/// StartFlag.
///
/// A call whose bytes hold nothing but a cut frame, or a frame the bytes
/// after it would have to confirm (or fewer than 4 bytes), is taken as the
/// truncated end of the data and uses them all. So each call must be given at
/// least longestFrameBytes() + 4 (at most 1445) unless the data ends sooner;
/// one second of data at any bitrate of the stream always is.
///
/// Sizes are exact for data the converter has scanned (scanSource): the PCM size
/// of the scanned bytes is the frame count × bytes per frame.
///
/// Every call returns a result code; nothing throws. Damaged data never stops
/// the conversion: each call with source bytes either uses some of them or
/// reports an error.
///
/// Typical use by a decoder:
///
///     const Mp3SourceFormat source = firstFrame.sourceFormat();
///     Mp3PcmFormat pcm;
///     Mp3Converter::suggestFormat(source, pcm);
///     converter.open(source, pcm);
///     converter.scanSource(piece, pieceSize);   // for every piece of the data, in order
///     converter.size(dataSize, Mp3Converter::SizeOf::DestinationForSource, wholeSize);   // exact
///     converter.size(source.avgBytesPerSec, Mp3Converter::SizeOf::DestinationForSource, perSecond);
///     // then, per read: Buffer{source bytes, room for the PCM}, convert with
///     // StartFlag at the start of the data (also for a whole in-memory
///     // conversion after streaming), BlockAlignFlag while reading on, and
///     // EndFlag too when the bytes run to the end of the data.
class Mp3Converter {
public:
    /// Result codes (0 is success).
    enum Result : int {
        Ok = 0,
        InvalidArgument = 1, ///< a null pointer with a length, or an unusable record
        NotPossible = 2, ///< the requested conversion cannot be done
        NotOpen = 3, ///< the converter is not open
        DecoderFailure = 4, ///< the decoder library could not be set up
        DestinationTooSmall = 5, ///< the destination cannot hold one frame
        SizeOverflow = 6, ///< a size does not fit 32 bits
    };

    /// Conversion flags.
    static constexpr unsigned StartFlag = 0x10; ///< forget the state of earlier calls first
    static constexpr unsigned BlockAlignFlag = 0x04; ///< whole blocks only (always the case here)
    static constexpr unsigned EndFlag = 0x20; ///< the bytes run to the end of the data (nothing is held back)

    /// Direction of a size query.
    enum class SizeOf {
        DestinationForSource, ///< PCM bytes that a number of source bytes yields at most
        SourceForDestination, ///< source bytes needed for a number of PCM bytes
    };

    /// One conversion: the caller sets the lengths, the converter the used counts.
    struct Buffer {
        const void* source = nullptr;
        uint32_t sourceLength = 0;
        uint32_t sourceUsed = 0;
        void* destination = nullptr;
        uint32_t destinationLength = 0;
        uint32_t destinationUsed = 0;
    };

    /// The PCM format for a Layer-3 source: 16-bit PCM, same rate and channels.
    static int suggestFormat(const Mp3SourceFormat& source, Mp3PcmFormat& suggested);

    Mp3Converter();
    ~Mp3Converter();
    Mp3Converter(const Mp3Converter&) = delete;
    Mp3Converter& operator=(const Mp3Converter&) = delete;

    /// Opens a conversion from `source` to `target`, which must be the suggested
    /// format. Reopening an open converter closes it first.
    int open(const Mp3SourceFormat& source, const Mp3PcmFormat& target);

    /// Scans the whole source data, given in successive pieces from its first
    /// byte, so that size queries for it are exact. Optional; may be called
    /// again for data that continues the pieces given before.
    int scanSource(const void* data, size_t size);

    /// Frames found by scanSource, taking the data to end with the bytes scanned.
    uint64_t scannedFrames() const;

    /// Size query. DestinationForSource is exact for the scanned byte count
    /// (the data taken to end there, as a conversion with EndFlag does);
    /// for one second of data at the source record's rate (its avgBytesPerSec)
    /// it is the PCM of the most whole frames any such stretch of the scanned
    /// data holds; for other counts an upper bound from the shortest frame.
    /// Except for the exact total it is never less than one frame of PCM, so a
    /// destination of that size always makes progress. SourceForDestination
    /// gives the source bytes of enough of the longest frames.
    int size(uint32_t input, SizeOf direction, uint32_t& output) const;

    /// Converts from buffer.source into buffer.destination, as described above.
    int convert(Buffer& buffer, unsigned flags);

    /// Closes the conversion; size and convert then report NotOpen.
    void close();

    bool isOpen() const { return m_handle != nullptr; }

    /// PCM bytes of one frame in the open format.
    uint32_t pcmBytesPerFrame() const { return m_pcmBytesPerFrame; }

    /// The longest frame the open stream can have (highest bitrate, padded).
    uint32_t longestFrameBytes() const;

private:
    int restartDecoder();
    // Decodes one whole frame into `out` (exactly m_pcmBytesPerFrame bytes).
    void decodeFrame(const uint8_t* frame, size_t length, uint8_t* out);

    mpg123_handle_struct* m_handle = nullptr;
    Mp3FrameHeader m_reference;
    std::unique_ptr<Mp3FrameScanner> m_scanner;
    bool m_inSync = false; // the next call starts where the last frame ended
    uint32_t m_pcmBytesPerFrame = 0;
    uint32_t m_secondBytes = 0;
};

} // namespace Nerova::Sys
