/*
 * Checks how a reader over a memory stream decodes signed integers, moves its position, reports a
 * stream that ends too soon and shares ownership of the stream. Each test builds its own stream
 * and reader.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/BinaryReader.h>
#include <Nerova/IO/MemoryStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace Nerova;

TEST(BinaryReader, ReadsSignedValuesInEitherOrder)
{
    struct Case {
        std::vector<uint8_t> bytes;
        ByteOrder order;
        int32_t value32;
        int16_t value16;
    };
    // The 16-bit value comes from the first two bytes of the same four. FF FF FF FE in big order
    // is -2 as 32 bits, but its first half, FF FF, is -1.
    const Case cases[] = {
        {{0x00, 0x00, 0x01, 0x00}, ByteOrder::Big, 256, 0},
        {{0x00, 0x00, 0x01, 0x00}, ByteOrder::Little, 0x10000, 0},
        {{0x78, 0x56, 0x34, 0x12}, ByteOrder::Little, 0x12345678, 0x5678},
        {{0x12, 0x34, 0x56, 0x78}, ByteOrder::Big, 0x12345678, 0x1234},
        {{0xFF, 0xFF, 0xFF, 0xFE}, ByteOrder::Big, -2, -1},
        {{0xFE, 0xFF, 0xFF, 0xFF}, ByteOrder::Little, -2, -2},
        {{0x80, 0x00, 0x00, 0x00}, ByteOrder::Big, INT32_MIN, INT16_MIN},
    };
    for (const Case& c : cases) {
        RefPtr<MemoryStream> stream(new MemoryStream(c.bytes.data(), c.bytes.size(), false));
        BinaryReader reader(stream.get());
        EXPECT_EQ(reader.readInt32(c.order), c.value32);
        // The offset counts from the current position, so this returns to the first byte.
        reader.seek(-4);
        EXPECT_EQ(reader.readInt16(c.order), c.value16);
        EXPECT_EQ(reader.getPosition(), 2);
    }
}

TEST(BinaryReader, TooFewBytesEndTheStream)
{
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    RefPtr<MemoryStream> stream(new MemoryStream(bytes, sizeof bytes, false));
    BinaryReader reader(stream.get());
    // Without an argument the order is little-endian: the bytes 1, 2, 3, 4 give 0x04030201.
    EXPECT_EQ(reader.readInt32(), 0x04030201);
    EXPECT_THROW(reader.readInt32(), EndOfStreamException);
    // The short read leaves the stream where it stopped.
    EXPECT_EQ(reader.getPosition(), 5);
    EXPECT_THROW(reader.readInt16(ByteOrder::Big), EndOfStreamException);
    // Leaves one byte ahead, half of what the next read needs.
    reader.seek(-1);
    try {
        reader.readInt16();
        FAIL() << "no exception";
    } catch (const IOException& e) {
        // Both lines: the I/O error and the end of the stream.
        const std::basic_string<TChar> message(e.getMessage());
        EXPECT_EQ(std::count(message.begin(), message.end(), TChar('\n')), 2);
    }
}

TEST(BinaryReader, HoldsItsStream)
{
    RefPtr<MemoryStream> stream(new MemoryStream());
    {
        BinaryReader reader(stream.get());
        // One reference belongs to the RefPtr and one to the reader, which gives its own back at
        // the end of the scope.
        EXPECT_EQ(stream->getReferenceCount(), 2);
        EXPECT_EQ(reader.getStream(), stream.get());
    }
    EXPECT_EQ(stream->getReferenceCount(), 1);
    EXPECT_THROW(BinaryReader(nullptr), ArgumentException);
}
