/*
 * Turns an MP3 file into PCM by two routes, one call or many, so that tests can compare the
 * results. describeMp3 marks off the data and finds its first frame header; openFor derives the
 * converter's formats from that header and must succeed before either conversion helper runs. Both
 * helpers report problems as test failures and still return the bytes they collected.
 */
#include "Mp3TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace Nerova::Sys::Test {

std::optional<Mp3Data> describeMp3(Bytes file)
{
    Mp3Data d;
    d.file = std::move(file);
    // Refers to the stored copy, because the parameter has been moved from.
    const Bytes& f = d.file;
    d.dataSize = f.size();
    if (f.size() >= 10 && std::memcmp(f.data(), "ID3", 3) == 0) {
        // The tag size holds seven bits a byte, and the 10-byte tag header is not counted in it:
        // size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the data starts at 267.
        d.dataOffset = ((((size_t{f[6]} << 7 | f[7]) << 7 | f[8]) << 7) | f[9]) + 10;
        d.dataSize -= d.dataOffset;
    } else if (f.size() >= 128 && std::memcmp(f.data() + f.size() - 128, "TAG", 3) == 0) {
        d.dataSize -= 128;
    }
    // A tag that claims more than the file holds has made the subtraction above wrap, so this must
    // return before dataSize is used.
    if (d.dataOffset > f.size()) {
        return std::nullopt;
    }
    Mp3FrameScanner scanner;
    scanner.feed(f.data() + d.dataOffset, d.dataSize);
    scanner.finish();
    if (!scanner.reference()) {
        return std::nullopt;
    }
    d.first = *scanner.reference();
    return d;
}

PeerDecode peerDecode(const Bytes& file, uint32_t rate, uint16_t channels)
{
    return Peers::mpg123Decode(file, rate, channels);
}

Bytes convertWhole(Mp3Converter& conv, const Mp3Data& d)
{
    uint32_t size = 0;
    EXPECT_EQ(conv.size(static_cast<uint32_t>(d.dataSize), Mp3Converter::SizeOf::DestinationForSource, size),
        Mp3Converter::Ok);
    constexpr size_t Guard = 16;
    // The guard bytes lie behind the length given to the converter; any that changed show an
    // overrun.
    Bytes pcm(size + Guard, 0xAA);
    Mp3Converter::Buffer b;
    b.source = d.data();
    b.sourceLength = static_cast<uint32_t>(d.dataSize);
    b.destination = pcm.data();
    b.destinationLength = size;
    EXPECT_EQ(conv.convert(b, Mp3Converter::StartFlag | Mp3Converter::EndFlag), Mp3Converter::Ok);
    EXPECT_EQ(b.destinationUsed, size);
    EXPECT_TRUE(std::all_of(pcm.end() - Guard, pcm.end(), [](uint8_t v) { return v == 0xAA; }))
        << "written past the destination";
    pcm.resize(b.destinationUsed);
    return pcm;
}

Bytes convertStreaming(Mp3Converter& conv, const Mp3Data& d, const Streaming& how)
{
    uint32_t destinationSize = how.destinationSize;
    if (destinationSize == 0) {
        EXPECT_EQ(conv.size(d.first.sourceFormat().avgBytesPerSec, Mp3Converter::SizeOf::DestinationForSource,
                      destinationSize),
            Mp3Converter::Ok);
    }
    Bytes pcm, buffer(destinationSize);
    size_t position = 0, call = 0;
    // Counts a trailer too, unlike the loop's bound: with 1000 bytes of data, a 128-byte trailer
    // and pieces of 400, the call at 800 is offered 328 bytes.
    const size_t available = d.file.size() - d.dataOffset;
    while (position < d.dataSize) {
        Mp3Converter::Buffer b;
        b.source = d.data() + position;
        b.sourceLength = static_cast<uint32_t>(std::min(how.pieceSize(call), available - position));
        b.destination = buffer.data();
        b.destinationLength = destinationSize;
        const int rc = conv.convert(b, call == 0 ? Mp3Converter::StartFlag : Mp3Converter::BlockAlignFlag);
        // A call that used nothing would repeat forever, and counts beyond the lengths offered
        // would carry the position or the copy below out of range.
        if (rc != Mp3Converter::Ok || b.sourceUsed == 0 || b.sourceUsed > b.sourceLength ||
            b.destinationUsed > b.destinationLength) {
            ADD_FAILURE() << "call " << call << " at " << position << ": result " << rc << ", used "
                          << b.sourceUsed << " of " << b.sourceLength << ", wrote " << b.destinationUsed
                          << " of " << b.destinationLength;
            break;
        }
        // Advances by what was used, not by what was offered, so the next call sees the unused
        // bytes again.
        position += b.sourceUsed;
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + b.destinationUsed);
        ++call;
    }
    return pcm;
}

int openFor(Mp3Converter& converter, const Mp3Data& data)
{
    const Mp3SourceFormat source = data.first.sourceFormat();
    Mp3PcmFormat pcm;
    // Returns the first failure, so the scan runs only on an opened converter.
    if (const int rc = Mp3Converter::suggestFormat(source, pcm); rc != Mp3Converter::Ok) {
        return rc;
    }
    if (const int rc = converter.open(source, pcm); rc != Mp3Converter::Ok) {
        return rc;
    }
    return converter.scanSource(data.data(), data.dataSize);
}

} // namespace Nerova::Sys::Test
