// The decoding libraries used directly, with no engine code in between: the
// peers the decoder tests compare with and the baselines of the decode
// benchmark. Header-only, for both.
#pragma once

#include "support/AudioFixtures.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Nerova::Peers {

using Fixtures::Bytes;

/// vorbisfile's data source over bytes in memory.
struct MemoryCursor {
    const Bytes* bytes;
    size_t position = 0;

    static size_t read(void* out, size_t size, size_t count, void* source)
    {
        auto* c = static_cast<MemoryCursor*>(source);
        const size_t n = std::min(size * count, c->bytes->size() - c->position);
        std::memcpy(out, c->bytes->data() + c->position, n);
        c->position += n;
        return n / size;
    }

    static int seek(void* source, ogg_int64_t offset, int whence)
    {
        auto* c = static_cast<MemoryCursor*>(source);
        const int64_t end = int64_t(c->bytes->size());
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(c->position) : end;
        c->position = size_t(std::clamp<int64_t>(base + offset, 0, end));
        return 0;
    }

    static long tell(void* source) { return long(static_cast<MemoryCursor*>(source)->position); }

    static ov_callbacks callbacks() { return {read, seek, nullptr, tell}; }
};

/// vorbisfile's whole decode to 16-bit little-endian PCM, going on after a
/// gap in the data as vorbisfile allows; empty when vorbisfile refuses it.
inline Bytes vorbisfileDecode(const Bytes& ogg)
{
    MemoryCursor cursor{&ogg};
    OggVorbis_File file;
    if (ov_open_callbacks(&cursor, &file, nullptr, 0, MemoryCursor::callbacks()) != 0) {
        return {};
    }
    Bytes pcm;
    char piece[4096];
    int section = 0;
    long got;
    while ((got = ov_read(&file, piece, sizeof piece, 0, 2, 1, &section)) > 0 || got == OV_HOLE) {
        if (got > 0) {
            pcm.insert(pcm.end(), piece, piece + got);
        }
    }
    ov_clear(&file);
    return pcm;
}

/// A libmpg123 decoder in feed mode that decodes every frame as audio (the
/// Info frame too) and trims nothing, to 16-bit PCM; the caller deletes it.
inline mpg123_handle* openMpg123Feed(uint32_t rate, uint16_t channels)
{
    mpg123_init();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, long(rate), channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(mh);
    return mh;
}

struct Mp3PeerDecode {
    Bytes pcm;
    uint64_t frames = 0;
};

/// libmpg123 fed the whole file at once, skipping the tags itself.
inline Mp3PeerDecode mpg123Decode(const Bytes& file, uint32_t rate, uint16_t channels)
{
    Mp3PeerDecode out;
    mpg123_handle* mh = openMpg123Feed(rate, channels);
    mpg123_feed(mh, file.data(), file.size());
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(mh, &number, &audio, &bytes);
        if (rc == MPG123_NEW_FORMAT) {
            continue;
        }
        if (rc != MPG123_OK) {
            break;
        }
        out.pcm.insert(out.pcm.end(), audio, audio + bytes);
        ++out.frames;
    }
    mpg123_delete(mh);
    return out;
}

} // namespace Nerova::Peers
