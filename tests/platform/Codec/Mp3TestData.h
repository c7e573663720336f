#pragma once

// MP3 data for the converter tests: the fixture file, the stretch of it the
// engine hands to the converter, and a reference decode by libmpg123 given
// the whole file at once (not fed frame by frame).

#include "support/AudioFixtures.h"
#include "support/LibraryPeers.h"

#include <NerovaSys/Codec/Mp3Converter.h>
#include <NerovaSys/Codec/Mp3FrameHeader.h>
#include <NerovaSys/Codec/Mp3FrameScanner.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace Nerova::Sys::Test {

using Fixtures::Bytes;

struct Mp3Data {
    Bytes file;
    size_t dataOffset = 0; ///< after an ID3v2 tag
    size_t dataSize = 0; ///< up to the end, less an ID3v1 trailer when there is no ID3v2 tag
    Mp3FrameHeader first; ///< header of the data's first frame (confirmed by the next one)

    const uint8_t* data() const { return file.data() + dataOffset; }
};

/// Splits a file the way the engine does; nullopt when no frame is found.
std::optional<Mp3Data> describeMp3(Bytes file);

using PeerDecode = Peers::Mp3PeerDecode;

/// libmpg123's own decode of the whole file (every frame as audio, no gapless
/// trimming, 16-bit output).
PeerDecode peerDecode(const Bytes& file, uint32_t rate, uint16_t channels);

/// Opens `converter` for the data and scans it; returns the converter's result.
int openFor(Mp3Converter& converter, const Mp3Data& data);

/// Converts all of the data in one call, as an in-memory fill does, into a
/// buffer of exactly the size the converter promises (checking that it is
/// filled and that nothing is written past it).
Bytes convertWhole(Mp3Converter& converter, const Mp3Data& data);

/// How the streaming player reads: a piece from a source position (reading on
/// past the end of the data, into a trailer), advancing by the bytes used.
struct Streaming {
    std::function<size_t(size_t call)> pieceSize;
    uint32_t destinationSize = 0; ///< 0: the converter's bound for one second of data
};

/// Reads the data through to its end as `how` says and returns the PCM;
/// a call that makes no progress is a test failure and ends the pass.
Bytes convertStreaming(Mp3Converter& converter, const Mp3Data& data, const Streaming& how);

} // namespace Nerova::Sys::Test
