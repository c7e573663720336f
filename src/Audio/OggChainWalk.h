// One walk over every page of an Ogg file before vorbisfile sees it. An Ogg
// file is a chain of links, each beginning with the first pages of its
// logical streams; vorbisfile plays the first Vorbis stream of each link
// and, when it opens the file, reads the headers of every link. The walk
// checks those headers the way vorbisfile would take them, refuses what it
// would fail on (it fails half-way through a chain without freeing what it
// had read), and measures what the links' audio packets can decode to.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Nerova {

class Stream;

class OggChainWalk {
public:
    /// What a sound is made of: the links from the first that share its
    /// rate and channel count, up to the first link that does not (or that
    /// reuses a serial of an earlier link, which vorbisfile cannot tell
    /// from that link).
    struct Sound {
        /// Byte offset where those links end: the rest of the file is no
        /// part of the sound.
        std::int64_t end = 0;
        std::uint32_t links = 0;
        /// The samples per channel their audio packets decode to at most.
        std::uint64_t samples = 0;
        /// A link holds no Vorbis stream: vorbisfile opens no such file.
        bool linkWithoutVorbis = false;
        /// What the decoding library allocates at most for those links:
        /// their headers and, once decoded, their codebooks' decoders while
        /// open, and the rest of decoding one link at a time.
        std::uint64_t libraryMemory = 0;
    };

    OggChainWalk();
    ~OggChainWalk();
    OggChainWalk(const OggChainWalk&) = delete;
    OggChainWalk& operator=(const OggChainWalk&) = delete;

    /// Walks `source` from its start to its end. Damaged or oversized
    /// Vorbis headers and links whose headers and codebooks together would
    /// take more memory than any real chain's raise InvalidFormatException; a failed
    /// allocation OutOfMemoryException.
    Sound walk(Stream& source);

private:
    class LogicalStream;
    struct OpenLink;

    // What a link that has been walked holds.
    struct Link {
        std::int64_t begin = 0;
        std::uint32_t rate = 0;
        int channels = 0;
        std::uint64_t samples = 0;
        std::uint64_t headerMemory = 0;
        std::uint64_t decoderMemory = 0;
        std::uint64_t codebookDecoderMemory = 0; // of decoderMemory, what stays
        bool vorbis = true;
        // One of its streams has the serial of a stream of an earlier link.
        bool reusesSerial = false;
    };

    void takePage(ogg_page& page, std::int64_t offset);
    void finishLink();

    std::vector<Link> m_links;
    std::vector<int> m_serials; // of the streams of the links walked
    std::unique_ptr<OpenLink> m_open;
};

} // namespace Nerova
