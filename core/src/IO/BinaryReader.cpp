/*
 * Reads raw bytes and integers of either byte order from a stream on which it holds a reference
 * until it is destroyed. The position is the stream's own, so other users of that stream move it
 * too. A raw read may return fewer bytes than asked for, while the integer reads throw.
 */
#include <Nerova/IO/BinaryReader.h>

#include <Nerova/Base/Exception.h>

namespace Nerova {

BinaryReader::BinaryReader(Stream* stream) : m_stream(stream)
{
    if (!m_stream) {
        NR_THROW(ArgumentException, "no stream to read from");
    }
    m_stream->addRef();
}

BinaryReader::~BinaryReader() { m_stream->release(); }

int64_t BinaryReader::getPosition() { return m_stream->getPosition(); }

size_t BinaryReader::read(void* buffer, size_t byteCount) { return m_stream->read(buffer, byteCount); }

int16_t BinaryReader::readInt16(ByteOrder order)
{
    uint8_t bytes[2];
    if (m_stream->read(bytes, sizeof bytes) < sizeof bytes) {
        NR_THROW(EndOfStreamException);
    }
    const uint16_t value = order == ByteOrder::Big ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1])
                                                   : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
    return static_cast<int16_t>(value);
}

int32_t BinaryReader::readInt32(ByteOrder order)
{
    uint8_t bytes[4];
    if (m_stream->read(bytes, sizeof bytes) < sizeof bytes) {
        NR_THROW(EndOfStreamException);
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int index = order == ByteOrder::Big ? i : 3 - i;
        // For the bytes 01 02 03 04, big-endian order gives 0x01020304; otherwise the index runs
        // from 3 down to 0 and gives 0x04030201.
        value = value << 8 | bytes[index];
    }
    return static_cast<int32_t>(value);
}

void BinaryReader::seek(int32_t offset) { m_stream->seek(offset, SeekOrigin::Current); }

} // namespace Nerova
