#pragma once

#include <cstdint>

namespace Nerova::Sys {

/// Format tag of PCM data.
inline constexpr uint16_t PcmFormatTag = 0x0001;
/// Format tag of MPEG Layer-3 data.
inline constexpr uint16_t Mp3FormatTag = 0x0055;

/// The PCM format the MP3 converter produces: the seven fields of a wave-format
/// record, in their usual order and widths.
struct Mp3PcmFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

/// Description of an MPEG Layer-3 source: the wave-format fields followed by the
/// Layer-3 extension (30 bytes in all in its packed form).
struct Mp3SourceFormat {
    uint16_t formatTag = 0; ///< Mp3FormatTag
    uint16_t channels = 0; ///< 1 or 2
    uint32_t samplesPerSec = 0; ///< sampling rate of the frames
    uint32_t avgBytesPerSec = 0; ///< bitrate / 8 (of the frame it was made from)
    uint16_t blockAlign = 0; ///< 1
    uint16_t bitsPerSample = 0; ///< 0
    uint16_t extraSize = 0; ///< 12: the bytes of the extension below
    uint16_t id = 0; ///< 1: MPEG
    uint32_t flags = 0; ///< 1 padding on, 2 padding off
    uint16_t blockSize = 0; ///< nominal bytes of one block
    uint16_t framesPerBlock = 0; ///< 1
    uint16_t codecDelay = 0; ///< decoder delay in samples (informative)
};

} // namespace Nerova::Sys
