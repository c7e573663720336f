#include <Nerova/Base/Hash.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Nerova;

namespace {

// zlib computes the standard CRC-32: the same table step between an initial
// and a final inversion. So the engine's hash of `data`, which starts from
// the byte count, skips zero bytes and inverts nothing, is
//   ~crc32(seed = ~byteCount, data without its zero bytes).
uint32_t peerHash(const std::vector<unsigned char>& data)
{
    std::vector<unsigned char> nonZero{1}; // zlib takes a null buffer for a reset
    nonZero.clear();
    for (unsigned char b : data) {
        if (b != 0) {
            nonZero.push_back(b);
        }
    }
    const uint32_t seed = ~static_cast<uint32_t>(data.size());
    return ~static_cast<uint32_t>(crc32(seed, nonZero.data(), static_cast<uInt>(nonZero.size())));
}

} // namespace

TEST(Hash, MatchesZlibsCrcOnRandomData)
{
    std::mt19937 random(1234);
    for (size_t length : {0u, 1u, 2u, 7u, 64u, 1000u, 4099u}) {
        for (int round = 0; round < 8; ++round) {
            std::vector<unsigned char> data(length);
            // Plenty of zero bytes and bytes of 0x80 and above.
            for (auto& b : data) {
                const unsigned r = random();
                b = (r & 3) == 0 ? 0 : static_cast<unsigned char>(r >> 8);
            }
            SCOPED_TRACE(length);
            EXPECT_EQ(Hash::calcHashBytes(data.data(), data.size()), peerHash(data));
        }
    }
}

TEST(Hash, ZeroBytesLeaveTheCount)
{
    const std::vector<unsigned char> zeros(37, 0);
    EXPECT_EQ(Hash::calcHashBytes(zeros.data(), zeros.size()), 37u);
    EXPECT_EQ(Hash::calcHashBytes(nullptr, 0), 0u);
}

TEST(Hash, TextHashesItsBytesAsTheyLieInMemory)
{
    // One step for the byte 41 hexadecimal from the start value 2: the
    // high byte of the UTF-16 unit is zero and skipped.
    EXPECT_EQ(Hash::calcHash(u"A"), 0xEFD5102Au);
    EXPECT_EQ(Hash::calcHash(u"A"), peerHash({0x41, 0x00}));
    EXPECT_EQ(Hash::calcHash("A"), peerHash({0x41}));
    EXPECT_EQ(Hash::calcHash(u"\u65e5\u00e9", -1), peerHash({0xE5, 0x65, 0xE9, 0x00}));
    EXPECT_EQ(Hash::calcHash("abcdef", 3), peerHash({'a', 'b', 'c'}));
    EXPECT_EQ(Hash::calcHash(static_cast<const char*>(nullptr)), 0u);
}
