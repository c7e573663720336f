// The first bytes of another stream, read-only: the Ogg decoder hands
// vorbisfile only the links that make up its sound, so that the library
// never opens, sizes or decodes what comes after them.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/Stream.h>

namespace Nerova {

class PrefixStream : public Stream {
public:
    /// The first `length` bytes of `source` (which gets a reference of
    /// its own); positions are the source's.
    PrefixStream(Stream* source, std::int64_t length);

    bool canRead() const override { return true; }
    bool canWrite() const override { return false; }
    std::int64_t getLength() override { return m_length; }
    std::int64_t getPosition() override;
    /// Up to the end of the prefix. A read into no buffer reads nothing and
    /// is remembered (see hadMissingBuffer), and so is one that the source
    /// ends before the prefix does (see hadSourceGiveOut).
    std::size_t read(void* buffer, std::size_t byteCount) override;
    /// InvalidOperationException: the prefix is read-only.
    void write(const void* data, std::size_t byteCount) override;
    /// Clamped to the prefix; returns the new position.
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    void flush() override { }

    /// True once a read was given no buffer to read into: the caller's
    /// allocation of it failed. Cleared by clearMissingBuffer.
    bool hadMissingBuffer() const { return m_missingBuffer; }
    void clearMissingBuffer() { m_missingBuffer = false; }

    /// True once the source gave fewer bytes than it held within the prefix
    /// when the prefix was measured: the file was cut, or can no longer be
    /// read. Cleared by clearSourceGiveOut.
    bool hadSourceGiveOut() const { return m_sourceGaveOut; }
    void clearSourceGiveOut() { m_sourceGaveOut = false; }

private:
    RefPtr<Stream> m_source;
    std::int64_t m_length;
    bool m_missingBuffer = false;
    bool m_sourceGaveOut = false;
};

} // namespace Nerova
