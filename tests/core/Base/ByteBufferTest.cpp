/*
 * Exercises a byte buffer whose copies share one block until one of them is written or resized.
 * The usual case builds a buffer from a string, changes it or a copy of it, and reads the bytes
 * back as a string for comparison. Reading goes through the const accessor, so checking the
 * contents does not ask for a writable pointer. Other cases cover the bounds checks, memory
 * borrowed from the caller, and the core that empty buffers share between threads.
 */
#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Base/Exception.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Nerova;

namespace {

// The size is set first because copy() writes inside the current size and does not grow the
// buffer.
ByteBuffer bufferOf(const std::string& bytes)
{
    ByteBuffer buffer(bytes.size());
    buffer.copy(0, bytes.data(), bytes.size());
    return buffer;
}

// The explicit length keeps zero bytes in the result, which the resize tests need to compare the
// padding.
std::string bytesOf(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getConstData()), buffer.getSize());
}

} // namespace

TEST(ByteBuffer, CopiesShareOneCoreAndEachFreesOnce)
{
    // Returned and copied by value: every copy shares the block, and the
    // last one to go frees it (a second free would abort the process).
    ByteBuffer original = bufferOf("abcd");
    {
        ByteBuffer copy(original);
        ByteBuffer assigned;
        // The target already refers to the empty buffers' core, so assignment has to let go of one
        // core and take another.
        assigned = copy;
        EXPECT_TRUE(copy.sharesCoreWith(original));
        EXPECT_TRUE(assigned.sharesCoreWith(original));
        EXPECT_EQ(bytesOf(assigned), "abcd");
    }
    // Both inner copies are gone here, so intact bytes show that their destructors left the shared
    // block alone.
    EXPECT_EQ(bytesOf(original), "abcd");
    // Self-assignment must not drop the last reference before taking it again, or the next read
    // would find a freed block.
    original = original;
    EXPECT_EQ(bytesOf(original), "abcd");
}

TEST(ByteBuffer, WritingToACopyLeavesTheOtherAlone)
{
    ByteBuffer original = bufferOf("abcd");
    ByteBuffer copy(original);
    // The write must first give the copy a block of its own.
    copy[0] = 'X';
    EXPECT_EQ(bytesOf(original), "abcd");
    EXPECT_EQ(bytesOf(copy), "Xbcd");

    ByteBuffer other(original);
    // getData() hands out a writable pointer, so the split has to happen before it returns. The
    // copy() then works on the private block: "abcd" becomes "aYcd", then "aYZZ".
    other.getData()[1] = 'Y';
    other.copy(2, "ZZ", 2);
    EXPECT_EQ(bytesOf(original), "abcd");
    EXPECT_EQ(bytesOf(other), "aYZZ");
}

TEST(ByteBuffer, GrowingASharedBufferLeavesTheOtherCopy)
{
    ByteBuffer original = bufferOf("abcd");
    ByteBuffer copy(original);
    copy.resize(8, true);
    EXPECT_EQ(bytesOf(original), "abcd");
    EXPECT_EQ(original.getSize(), 4u);
    EXPECT_EQ(bytesOf(copy), std::string("abcd\0\0\0\0", 8));
}

TEST(ByteBuffer, ShrinkingThenGrowingWithinTheCapacityKeepsTheBytes)
{
    ByteBuffer buffer = bufferOf("abcdefgh");
    const uint8_t* block = buffer.getConstData();
    buffer.resize(2, true);
    // Growing from 2 back to 8 stays within the capacity, so "cdefgh" reappears instead of being
    // zeroed, and the block does not move.
    buffer.resize(8, true);
    EXPECT_EQ(buffer.getConstData(), block);
    EXPECT_EQ(buffer.getCapacity(), 8u);
    EXPECT_EQ(bytesOf(buffer), "abcdefgh");
}

TEST(ByteBuffer, FreeLeavesAUsableEmptyBuffer)
{
    ByteBuffer buffer = bufferOf("abcd");
    buffer.free();
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_EQ(buffer.getCapacity(), 0u);
    // An empty buffer still gives a non-null pointer; emptiness has to be read from the size or
    // isEmpty().
    EXPECT_NE(buffer.getConstData(), nullptr);
    EXPECT_THROW(buffer[0], ArgumentException);
    // Taken while the buffer is empty: the later resize must not give bytes to another holder of
    // the empty core.
    ByteBuffer copy(buffer);
    buffer.resize(3, true);
    buffer.copy(0, "xyz", 3);
    EXPECT_EQ(bytesOf(buffer), "xyz");
    EXPECT_TRUE(copy.isEmpty());
    buffer.free();
    buffer.free();
}

TEST(ByteBuffer, CopyMustFitWithinTheSize)
{
    struct Case {
        size_t offset;
        size_t length;
        bool fits;
    };
    // A zero length is accepted at offset 8, the very end, but not at 9. In the last case -4
    // becomes a huge offset, and adding 8 wraps to 4, so a check on the plain sum would let it
    // through.
    const Case cases[] = {
        {0, 8, true},
        {4, 4, true},
        {8, 0, true},
        {4, 5, false},
        {9, 0, false},
        {SIZE_MAX, 1, false}, // the sum would wrap to 0
        {1, SIZE_MAX, false},
        {0x100000000ull, 0, false}, // beyond 32 bits
        {static_cast<size_t>(-4), 8, false},
    };
    const char source[9] = "12345678";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        ByteBuffer buffer = bufferOf("abcdefgh");
        if (c.fits) {
            buffer.copy(c.offset, source, c.length);
            EXPECT_EQ(bytesOf(buffer).substr(c.offset, c.length), std::string(source, c.length));
        } else {
            EXPECT_THROW(buffer.copy(c.offset, source, c.length), ArgumentException);
            // The range check has to come before the first byte is written.
            EXPECT_EQ(bytesOf(buffer), "abcdefgh");
        }
    }
}

TEST(ByteBuffer, IndexMustBeBelowTheSize)
{
    ByteBuffer buffer = bufferOf("ab");
    EXPECT_EQ(buffer[1], 'b');
    // The indexes are the size itself, the largest value, half of it, and 2^32 + 1, which would
    // pass as 1 if cut to 32 bits.
    for (size_t index : {size_t{2}, SIZE_MAX, static_cast<size_t>(-1) / 2, size_t{0x100000001ull}}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(buffer[index], ArgumentException);
    }
    EXPECT_EQ(bytesOf(buffer), "ab");
}

TEST(ByteBuffer, AttachedMemoryStaysTheCallers)
{
    char memory[4] = {'w', 'x', 'y', 'z'};
    {
        ByteBuffer buffer;
        buffer.attach(memory, sizeof memory);
        EXPECT_EQ(buffer.getConstData(), reinterpret_cast<uint8_t*>(memory));
        // Attached memory is written in place, so the caller sees the change.
        buffer[0] = 'W';
        EXPECT_EQ(memory[0], 'W');
        buffer.resize(6, true); // beyond the caller's block: moves out
        EXPECT_NE(buffer.getConstData(), reinterpret_cast<uint8_t*>(memory));
        EXPECT_EQ(bytesOf(buffer), std::string("Wxyz\0\0", 6));
        // The buffer has its own block by now, so the caller's second byte stays 'x'.
        buffer[1] = 'X';
    }
    EXPECT_EQ(std::string(memory, 4), "Wxyz");
    {
        ByteBuffer buffer;
        buffer.attach(memory, sizeof memory);
    } // a stack block freed here would crash the process
    EXPECT_EQ(memory[0], 'W');
}

TEST(ByteBuffer, AllocOfZeroIsEmpty)
{
    ByteBuffer buffer = bufferOf("abc");
    buffer.alloc(0);
    EXPECT_TRUE(buffer.isEmpty());
    // A zero allocation ends on the same core as a default-constructed buffer.
    EXPECT_TRUE(buffer.sharesCoreWith(ByteBuffer()));
    buffer.alloc(5, true);
    EXPECT_EQ(bytesOf(buffer), std::string(5, '\0'));
}

TEST(ByteBuffer, EmptyBuffersOfManyThreadsShareOneCoreSafely)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            // Every round takes and drops references to the one empty core, so 4 threads make
            // 80000 rounds of contention on its count.
            for (int i = 0; i < 20000; ++i) {
                ByteBuffer empty;
                ByteBuffer copy(empty);
                copy = empty;
                copy.free();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ByteBuffer a;
    a.resize(1, true);
    EXPECT_EQ(a[0], 0);
}
