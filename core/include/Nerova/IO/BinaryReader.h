// Typed reads from a stream, in either byte order. The reader keeps its
// stream alive (one reference from construction to destruction).
#pragma once

#include <Nerova/Base/NonCopyable.h>
#include <Nerova/IO/ByteOrder.h>
#include <Nerova/IO/Stream.h>

#include <cstdint>

namespace Nerova {

class BinaryReader : public NonCopyable {
public:
    /// A null stream throws ArgumentException.
    explicit BinaryReader(Stream* stream);
    ~BinaryReader() override;

    int64_t getPosition();
    /// The stream's read: fewer bytes at the end of the data.
    size_t read(void* buffer, size_t byteCount);
    /// Signed values; fewer bytes than needed throw EndOfStreamException and
    /// leave the stream where the short read left it.
    int16_t readInt16(ByteOrder order = ByteOrder::Little);
    int32_t readInt32(ByteOrder order = ByteOrder::Little);
    /// Moves relative to the current position.
    void seek(int32_t offset);

    Stream* getStream() const noexcept { return m_stream; }

private:
    Stream* m_stream;
};

} // namespace Nerova
