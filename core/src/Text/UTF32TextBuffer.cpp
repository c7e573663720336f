#include <Nerova/Text/UTF32TextBuffer.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Text/Encoding.h>

#include <cstring>

namespace Nerova {

UTF32TextBuffer::UTF32TextBuffer() : m_storage(512) { }

UTF32TextBuffer::~UTF32TextBuffer() = default;

void UTF32TextBuffer::append(const ByteBuffer& units)
{
    if (units.getSize() < 4 || units.getConstData() == nullptr) return;
    appendBytes(units.getConstData(), units.getSize() / 4);
}

void UTF32TextBuffer::append(const UTF32* units, size_t count) { appendBytes(units, count); }

void UTF32TextBuffer::appendBytes(const void* units, size_t count)
{
    if (count == 0) return;
    // Sizes beyond the 32-bit storage are refused rather than wrapped.
    if (count > (Encoding::MaxConversionBytes - m_used) / 4) NR_THROW(ArgumentException);
    const size_t bytes = 4 * count;
    if (m_storage.getSize() < m_used + bytes) {
        const size_t size = m_storage.getSize();
        size_t grown = size + (size > bytes ? size : bytes);
        if (grown > Encoding::MaxConversionBytes) grown = Encoding::MaxConversionBytes;
        m_storage.resize(grown);
    }
    // Copied as bytes, so the source need not be aligned for 32-bit access.
    std::memcpy(m_storage.getData() + m_used, units, bytes);
    m_used += bytes;
}

} // namespace Nerova
