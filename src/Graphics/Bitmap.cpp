/*
 * Works out the storage and layout of pixel data, which is either allocated with tightly packed
 * rows or attached from outside with a pitch of its own. Format numbers index two tables and are
 * range-checked before each lookup.
 */
#include <Nerova/Graphics/Bitmap.h>

#include <Nerova/Base/Exception.h>

#include <cstdint>
#include <cstdlib>

namespace Nerova {

namespace {

// Indexed by pixel format. Format 0 takes no bytes, so a bitmap of that format has a byte count
// and pitch of 0.
constexpr int BytesPerPixel[Bitmap::PixelFormatCount] = {0, 1, 1, 4, 4, 4, 4, 16};
// Indexed by texture format: 1 gives pixel format 3, while 0, 2, 5 and 7 give pixel format 0.
constexpr int PixelFormatOfTexture[Bitmap::PixelFormatCount] = {0, 3, 0, 5, 6, 0, 7, 0};

bool isFormat(int format) { return format >= 0 && format < Bitmap::PixelFormatCount; }

// Bytes per row of owned pixels; a row too long for the 32-bit pitch is
// refused rather than wrapped.
std::int32_t rowPitch(const Size& size, int format)
{
    // Widened before multiplying: 200,000,000 pixels of 16 bytes make 3,200,000,000, which exceeds
    // INT32_MAX and would wrap in 32 bits.
    const std::int64_t pitch = static_cast<std::int64_t>(size.width) * Bitmap::getBytesPerPixel(format);
    VerifyArgument(pitch >= 0 && pitch <= INT32_MAX, __FILE__, __LINE__);
    return static_cast<std::int32_t>(pitch);
}

} // namespace

int Bitmap::getBytesPerPixel(int format)
{
    VerifyArgument(isFormat(format), __FILE__, __LINE__);
    return BytesPerPixel[format];
}

std::size_t Bitmap::getByteCount(int format, const Size& size)
{
    VerifyArgument(size.width >= 0 && size.height >= 0, __FILE__, __LINE__);
    return static_cast<std::size_t>(getBytesPerPixel(format)) * static_cast<std::size_t>(size.height) *
        static_cast<std::size_t>(size.width);
}

int Bitmap::pixelFormatOfTextureFormat(int textureFormat)
{
    VerifyArgument(isFormat(textureFormat), __FILE__, __LINE__);
    return PixelFormatOfTexture[textureFormat];
}

Bitmap::Bitmap(const Size& size, int format, bool rowOrderFlag) :
    m_data(getByteCount(format, size), true), m_width(size.width), m_height(size.height),
    m_pitch(rowPitch(size, format)), m_format(format), m_rowOrderFlag(rowOrderFlag)
{ }

void Bitmap::attach(void* pixels, int width, int rows, int pitch, int format)
{
    VerifyArgument(width >= 0 && rows >= 0 && isFormat(format), __FILE__, __LINE__);
    // Only the magnitude is used for sizes: a pitch of -64 with 10 rows attaches 640 bytes and is
    // stored as 64. The sign survives only in the row order flag below.
    const int rowBytes = std::abs(pitch);
    m_data.attach(pixels, static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rows));
    m_width = width;
    m_height = rows;
    m_pitch = rowBytes;
    m_format = format;
    if (pitch < 0) {
        m_rowOrderFlag = false;
    }
}

} // namespace Nerova
