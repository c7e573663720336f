/*
 * Checks a bitmap in its two states: owning zeroed pixels that the constructor sizes, and viewing
 * rows of someone else's memory after attach. The constructor and getByteCount are fed the same
 * formats and sizes, so that byte count, pitch and refusals agree. Formats 0 to 7 are accepted,
 * and the values tried outside that range raise ArgumentException. The row order flag is set by
 * the constructor and cleared by an attach with a negative pitch.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/Bitmap.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Nerova;

TEST(Bitmap, OwnedPixelsAreZeroFilledAndSizedByTheFormat)
{
    struct Case {
        int format;
        Size size;
        size_t bytes;
        int pitch;
    };
    // Pitch is bytes per pixel times width, and the byte count is pitch times height: format 3 at
    // 46 x 10 gives 46 * 4 = 184 and 184 * 10 = 1840. The pitch ignores the height, so format 7 at
    // 5 x 0 has no bytes and still a pitch of 5 * 16 = 80.
    const Case cases[] = {
        {0, {16, 16}, 0, 0},
        {1, {5, 4}, 20, 5},
        {2, {7, 3}, 21, 7},
        {3, {46, 10}, 1840, 184},
        {4, {2, 2}, 16, 8},
        {5, {1, 9}, 36, 4},
        {6, {3, 1}, 12, 12},
        {7, {3, 2}, 96, 48},
        {3, {0, 0}, 0, 0},
        {7, {0, 5}, 0, 0},
        {7, {5, 0}, 0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "format " << c.format << " " << c.size.width << "x" << c.size.height);
        EXPECT_EQ(Bitmap::getByteCount(c.format, c.size), c.bytes);
        RefPtr<Bitmap> bitmap(new Bitmap(c.size, c.format, false));
        EXPECT_EQ(bitmap->getWidth(), c.size.width);
        EXPECT_EQ(bitmap->getHeight(), c.size.height);
        EXPECT_EQ(bitmap->getFormat(), c.format);
        EXPECT_EQ(bitmap->getPitch(), c.pitch);
        EXPECT_FALSE(bitmap->getRowOrderFlag());
        ASSERT_EQ(bitmap->getData().getSize(), c.bytes);
        const uint8_t* data = bitmap->getData().getConstData();
        EXPECT_EQ(std::vector<uint8_t>(data, data + c.bytes), std::vector<uint8_t>(c.bytes, 0));
    }
    EXPECT_TRUE(RefPtr<Bitmap>(new Bitmap({4, 4}, 3, true))->getRowOrderFlag());
}

TEST(Bitmap, ByteCountsNeverWrap)
{
    // 16 bytes x 65536 x 65536 is 2^36: far beyond 32 bits.
    EXPECT_EQ(Bitmap::getByteCount(7, {65536, 65536}), size_t(1) << 36);
    // Two rows of INT32_MAX pixels at 4 bytes each, hence the factor 8.
    EXPECT_EQ(Bitmap::getByteCount(3, {INT32_MAX, 2}), size_t(8) * INT32_MAX);
}

TEST(Bitmap, NegativeSizesAndUnknownFormatsAreRefused)
{
    const Size badSizes[] = {{-1, 4}, {4, -1}, {INT32_MIN, INT32_MIN}};
    for (const Size& size : badSizes) {
        EXPECT_THROW(Bitmap::getByteCount(3, size), ArgumentException);
        EXPECT_THROW(Bitmap(size, 3, false), ArgumentException);
    }
    for (int format : {-1, 8, 1000}) {
        EXPECT_THROW(Bitmap::getByteCount(format, {1, 1}), ArgumentException);
        EXPECT_THROW(Bitmap({1, 1}, format, false), ArgumentException);
        EXPECT_THROW(Bitmap::pixelFormatOfTextureFormat(format), ArgumentException);
    }
    // A row too long for a 32-bit pitch.
    EXPECT_THROW(Bitmap({INT32_MAX, 0}, 7, false), ArgumentException);
}

TEST(Bitmap, TextureFormatsMapToTheirMemorySideFormat)
{
    // Indexed by the texture format. The zeros at 0, 2, 5 and 7 stand for pixel format 0, which
    // has no bytes.
    const int expected[] = {0, 3, 0, 5, 6, 0, 7, 0};
    for (int textureFormat = 0; textureFormat < 8; ++textureFormat) {
        EXPECT_EQ(Bitmap::pixelFormatOfTextureFormat(textureFormat), expected[textureFormat])
            << textureFormat;
    }
}

TEST(Bitmap, AttachedPixelsStayWithinTheirRows)
{
    uint8_t pixels[64] = {};
    // The flag starts as true, so the first attach shows that a positive pitch leaves it and the
    // second that a negative one clears it.
    RefPtr<Bitmap> bitmap(new Bitmap({0, 0}, 2, true));

    // A one-bit image 11 pixels wide: 2 bytes a row, 12 rows.
    bitmap->attach(pixels, 11, 12, 2, 1);
    EXPECT_EQ(bitmap->getWidth(), 11);
    EXPECT_EQ(bitmap->getHeight(), 12);
    EXPECT_EQ(bitmap->getPitch(), 2);
    EXPECT_EQ(bitmap->getFormat(), 1);
    EXPECT_EQ(bitmap->getData().getSize(), 24u);
    // attach keeps the caller's pointer instead of copying, so the array has to live as long as
    // the bitmap is read.
    EXPECT_EQ(bitmap->getData().getConstData(), pixels);
    EXPECT_TRUE(bitmap->getRowOrderFlag());

    // Rows that run bottom-up clear the flag; the pitch is kept positive.
    bitmap->attach(pixels, 8, 4, -8, 2);
    EXPECT_EQ(bitmap->getPitch(), 8);
    EXPECT_EQ(bitmap->getData().getSize(), 32u);
    EXPECT_FALSE(bitmap->getRowOrderFlag());
    // A non-negative pitch leaves the flag as it is.
    bitmap->attach(pixels, 8, 4, 8, 2);
    EXPECT_FALSE(bitmap->getRowOrderFlag());

    EXPECT_THROW(bitmap->attach(pixels, -1, 4, 8, 2), ArgumentException);
    EXPECT_THROW(bitmap->attach(pixels, 1, 4, 8, 9), ArgumentException);
}
