/*
 * Checks how a MemoryStream behaves for the memory it is given: wrapped memory is read-only, an
 * owned copy can be overwritten but not extended, and a null pointer without copying gives storage
 * that grows. Reads, writes and seeks share one position, so the order of calls within a test
 * matters.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/MemoryStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

using namespace Nerova;

namespace {

// Each byte equals its index, so a value read also tells where it came from.
const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

} // namespace

TEST(MemoryStream, WrappedMemoryReadsAndSeeksWithinItsSize)
{
    RefPtr<MemoryStream> stream(new MemoryStream(kTen, sizeof kTen, false));
    EXPECT_TRUE(stream->canRead());
    EXPECT_FALSE(stream->canWrite());
    EXPECT_EQ(stream->getLength(), 10);
    // The same pointer comes back, so wrapping copies nothing and the caller's memory must outlive
    // the stream.
    EXPECT_EQ(stream->getData(), kTen);

    struct Seek {
        int64_t offset;
        SeekOrigin origin;
        int64_t position;
    };
    // Rows run in order on one stream: 4 from Current counts from the 0 that the clamped -5 left,
    // and -9 then starts from 4. Extreme offsets clamp to 10 or 0.
    const Seek seeks[] = {
        {8, SeekOrigin::Begin, 8},
        {-3, SeekOrigin::End, 7},
        {20, SeekOrigin::Begin, 10},
        {-5, SeekOrigin::Begin, 0},
        {4, SeekOrigin::Current, 4},
        {-9, SeekOrigin::Current, 0},
        {2, static_cast<SeekOrigin>(9), 2},
        {std::numeric_limits<int64_t>::max(), SeekOrigin::End, 10},
        {std::numeric_limits<int64_t>::min(), SeekOrigin::End, 0},
    };
    for (const Seek& s : seeks) {
        // Unlike FileStream, seek returns the resulting position here, not a status.
        EXPECT_EQ(stream->seek(s.offset, s.origin), s.position);
        EXPECT_EQ(stream->getPosition(), s.position);
    }

    stream->seek(8, SeekOrigin::Begin);
    uint8_t buffer[4] = {};
    // Only two bytes remain after position 8, so the read is short; the next one returns 0 without
    // throwing.
    EXPECT_EQ(stream->read(buffer, 4), 2u);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[1], 9);
    EXPECT_EQ(stream->read(buffer, 4), 0u);
    EXPECT_THROW(stream->write(buffer, 1), InvalidOperationException);
}

TEST(MemoryStream, OwnedCopyIsWritableInPlaceWithinItsSize)
{
    uint8_t source[10];
    std::memcpy(source, kTen, sizeof source);
    RefPtr<MemoryStream> stream(new MemoryStream(source, sizeof source, true));
    source[0] = 99; // the stream has its own copy
    EXPECT_TRUE(stream->canWrite());

    const uint8_t patch[4] = {0xA0, 0xA1, 0xA2, 0xA3};
    stream->seek(8, SeekOrigin::Begin);
    // 8 + 4 passes the size of 10, so the write is refused whole, not cut to the two bytes that
    // fit. The huge count after it would wrap the sum to 3, which looks as if it fitted.
    EXPECT_THROW(stream->write(patch, 4), ArgumentException);
    EXPECT_EQ(stream->getPosition(), 8);
    // A count so large that position + count wraps is refused the same way.
    EXPECT_THROW(stream->write(patch, std::numeric_limits<size_t>::max() - 4), ArgumentException);
    stream->write(patch, 2);
    EXPECT_EQ(stream->getPosition(), 10);
    EXPECT_EQ(stream->getLength(), 10);

    const uint8_t expected[10] = {0, 1, 2, 3, 4, 5, 6, 7, 0xA0, 0xA1};
    EXPECT_EQ(std::memcmp(stream->getData(), expected, 10), 0);
}

TEST(MemoryStream, GrowableStorageGrowsToTheEndOfEachWrite)
{
    RefPtr<MemoryStream> stream(new MemoryStream(nullptr, 0, false));
    EXPECT_TRUE(stream->canWrite());
    EXPECT_EQ(stream->getLength(), 0);
    stream->write("abcd", 4);
    EXPECT_EQ(stream->getLength(), 4);
    stream->seek(2, SeekOrigin::Begin);
    // Starting at 2, three bytes replace "cd" and add one more, so the length becomes 2 + 3 = 5,
    // not 4 + 3.
    stream->write("XYZ", 3);
    EXPECT_EQ(stream->getLength(), 5);
    stream->write("", 0);
    EXPECT_EQ(stream->getLength(), 5);

    char buffer[8] = {};
    stream->seek(0, SeekOrigin::Begin);
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "abXYZ");
}

TEST(MemoryStream, NullMemory)
{
    // Nothing to wrap: growable storage, whatever size was given.
    RefPtr<MemoryStream> wrapped(new MemoryStream(nullptr, 16, false));
    EXPECT_EQ(wrapped->getLength(), 0);
    EXPECT_TRUE(wrapped->canWrite());
    // Nothing to copy from.
    EXPECT_THROW(MemoryStream(nullptr, 16, true), ArgumentException);
    // With a size of 0 there is nothing to copy, so null is accepted here.
    RefPtr<MemoryStream> empty(new MemoryStream(nullptr, 0, true));
    EXPECT_EQ(empty->getLength(), 0);
}
