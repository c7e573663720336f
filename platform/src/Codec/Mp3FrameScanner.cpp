#include <NerovaSys/Codec/Mp3FrameScanner.h>

#include <algorithm>

namespace Nerova::Sys {

Mp3FrameScanner::Mp3FrameScanner(const Mp3FrameHeader& reference, uint32_t windowBytes) :
    m_reference(reference), m_windowBytes(windowBytes)
{ }

void Mp3FrameScanner::feed(const void* data, size_t size)
{
    if (data == nullptr || size == 0) {
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint64_t base = m_bytesFed; // stream offset of bytes[0]
    m_bytesFed += size;
    if (m_carry.empty()) {
        const size_t kept = scan(bytes, size, base, false);
        m_carry.assign(bytes + size - kept, bytes + size);
        return;
    }
    // A frame began in the previous piece: decide it with the first bytes of
    // this one (a frame, the one after it and the header that confirms both
    // take at most 2886 bytes), then go on in place.
    const size_t wanted = std::min(size, size_t{4096});
    const size_t carried = m_carry.size();
    m_carry.insert(m_carry.end(), bytes, bytes + wanted);
    size_t kept = scan(m_carry.data(), m_carry.size(), base - carried, false);
    const size_t consumed = m_carry.size() - kept;
    if (wanted == size || consumed < carried) {
        m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<std::ptrdiff_t>(consumed));
        if (wanted < size) {
            m_carry.insert(m_carry.end(), bytes + wanted, bytes + size);
            kept = scan(m_carry.data(), m_carry.size(), base - carried + consumed, false);
            m_carry.erase(m_carry.begin(), m_carry.end() - static_cast<std::ptrdiff_t>(kept));
        }
        return;
    }
    const size_t resume = consumed - carried; // position in this piece
    kept = scan(bytes + resume, size - resume, base + resume, false);
    m_carry.assign(bytes + size - kept, bytes + size);
}

void Mp3FrameScanner::finish()
{
    if (!m_carry.empty()) {
        scan(m_carry.data(), m_carry.size(), m_bytesFed - m_carry.size(), true);
        m_carry.clear();
    }
    m_inSync = false;
}

uint64_t Mp3FrameScanner::pendingFrames() const
{
    if (m_carry.empty()) {
        return 0;
    }
    Mp3FrameScanner settled = *this;
    settled.finish();
    return settled.m_frames - m_frames;
}

size_t Mp3FrameScanner::scan(const uint8_t* data, size_t size, uint64_t base, bool atEnd)
{
    size_t pos = 0;
    for (;;) {
        size_t offset = 0;
        Mp3FrameHeader header;
        const Mp3FrameHeader* reference = m_reference ? &*m_reference : nullptr;
        const auto found =
            Mp3FrameHeader::find(data + pos, size - pos, reference, {m_inSync, atEnd}, offset, header);
        if (found != Mp3FrameHeader::Search::Found) {
            // Bytes skipped as junk put the search out of sync; a frame that
            // continues the last one and waits for its rest does not.
            m_inSync = m_inSync && offset == 0;
            return size - (pos + offset);
        }
        count(header, base + pos + offset);
        m_inSync = true;
        pos += offset + header.frameBytes();
    }
}

void Mp3FrameScanner::count(const Mp3FrameHeader& header, uint64_t start)
{
    if (!m_reference) {
        m_reference = header;
    }
    if (!m_firstFrameOffset) {
        m_firstFrameOffset = start;
    }
    const uint32_t length = header.frameBytes();
    ++m_frames;
    m_minFrameBytes = m_minFrameBytes == 0 ? length : std::min(m_minFrameBytes, length);
    m_maxFrameBytes = std::max(m_maxFrameBytes, length);
    if (m_windowBytes != 0) {
        // Frames wholly inside the window that ends where this one ends.
        const uint64_t end = start + length;
        m_window.push_back(start);
        while (!m_window.empty() && end - m_window.front() > m_windowBytes) {
            m_window.pop_front();
        }
        m_maxFramesInWindow = std::max<uint64_t>(m_maxFramesInWindow, m_window.size());
    }
}

} // namespace Nerova::Sys
