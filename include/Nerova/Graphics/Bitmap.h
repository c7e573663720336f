// A pixel buffer in main memory: the memory-side image of a texture, or a
// view of pixels someone else owns (a rendered glyph image).
#pragma once

#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Graphics/Size.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

class Bitmap : public RefObject {
public:
    /// Pixel format codes are 0 to 7; see getBytesPerPixel.
    static constexpr int PixelFormatCount = 8;

    /// Owned, zero-filled pixels of the size in the format. Negative sizes
    /// and formats outside 0-7 are refused with ArgumentException.
    Bitmap(const Size& size, int format, bool rowOrderFlag);

    /// Bytes of one pixel of the format (0, 1, 1, 4, 4, 4, 4, 16).
    static int getBytesPerPixel(int format);
    /// Bytes of a bitmap of the format and size, counted in size_t so no
    /// size can wrap; ArgumentException for a negative size or a format
    /// outside the table.
    static std::size_t getByteCount(int format, const Size& size);
    /// The pixel format of the memory-side image of a device texture format
    /// (0-7); 0 for the device formats that have none.
    static int pixelFormatOfTextureFormat(int textureFormat);

    /// Points the bitmap at pixels it does not own: `rows` rows of `pitch`
    /// bytes (a negative pitch means the rows run bottom-up, which clears
    /// the row-order flag). The data holds |pitch| x rows bytes, however few
    /// bits a pixel of the format takes, so a reader stays inside it.
    void attach(void* pixels, int width, int rows, int pitch, int format);

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    /// Bytes per row: width x bytes per pixel for owned pixels.
    int getPitch() const { return m_pitch; }
    int getFormat() const { return m_format; }
    bool getRowOrderFlag() const { return m_rowOrderFlag; }
    ByteBuffer& getData() { return m_data; }
    const ByteBuffer& getData() const { return m_data; }

private:
    ByteBuffer m_data;
    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_pitch;
    std::int32_t m_format;
    bool m_rowOrderFlag;
};

} // namespace Nerova
