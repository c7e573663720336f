/*
 * Confines reads and seeks to the start of a source stream. It keeps no position of its own, so
 * moving the source directly moves this stream too.
 */
#include "PrefixStream.h"

#include <Nerova/Base/Exception.h>

#include <algorithm>
#include <climits>

namespace Nerova {

PrefixStream::PrefixStream(Stream* source, std::int64_t length) :
    m_source(source, true), m_length(std::max<std::int64_t>(length, 0))
{ }

std::int64_t PrefixStream::getPosition() { return std::min(m_source->getPosition(), m_length); }

std::size_t PrefixStream::read(void* buffer, std::size_t byteCount)
{
    if (buffer == nullptr) {
        m_missingBuffer = m_missingBuffer || byteCount != 0;
        return 0;
    }
    const std::int64_t left = std::max<std::int64_t>(m_length - m_source->getPosition(), 0);
    // With a length of 100 and the source at 90, a request for 30 bytes becomes 10; past 100 it
    // becomes 0.
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(left, byteCount));
    const std::size_t got = m_source->read(buffer, wanted);
    // Measured against the trimmed count, so reaching the prefix's end does not set the flag.
    m_sourceGaveOut = m_sourceGaveOut || got < wanted;
    return got;
}

void PrefixStream::write(const void*, std::size_t) { NR_THROW(InvalidOperationException); }

std::int64_t PrefixStream::seek(std::int64_t offset, SeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current) {
        base = getPosition();
    } else if (origin == SeekOrigin::End) {
        base = m_length;
    }
    // Offsets past either end stop there, as in a memory stream.
    const std::int64_t target = offset > 0 && base > INT64_MAX - offset ? m_length : base + offset;
    // With a length of 100, seeking -30 from the end gives 70, and +5 gives 100.
    const std::int64_t position = std::clamp<std::int64_t>(target, 0, m_length);
    m_source->seek(position, SeekOrigin::Begin);
    return position;
}

} // namespace Nerova
