// MP3 fixtures through libmp3lame, with tags added here.
#include "AudioFixtures.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

namespace Nerova::Fixtures {

namespace {

// Lets the unique_ptr in makeMp3 close the encoder on every way out, exceptions included.
struct LameDeleter {
    void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// The encoder returns a byte count, or a negative error code. Zero is normal, since it may hold
// samples back. The buffer is larger than one result, so just its first `produced` bytes are
// taken.
void appendEncoded(Bytes& out, const std::vector<unsigned char>& buffer, int produced)
{
    if (produced < 0) {
        throw std::runtime_error("lame failed to encode: " + std::to_string(produced));
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
}

// A Layer III frame header as MPEG readers see it, read here on its own
// rather than through the code under test.
struct HeaderFacts {
    uint32_t length = 0; // 0: no header of a decodable frame
    int version = 0;
    uint32_t rate = 0;
    bool mono = false;

    // Length is left out, because bitrate and padding may differ between frames of one stream.
    bool sameStream(const HeaderFacts& o) const
    {
        return version == o.version && rate == o.rate && mono == o.mono;
    }
};

// Reads four bytes, which the caller must have. It accepts Layer III of MPEG-1 (version 0) and
// MPEG-2 (version 1); a reserved sample rate or a bitrate index of 0 or 15 leaves the length at 0.
HeaderFacts headerAt(const uint8_t* b)
{
    static const uint32_t kbps[2][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const uint32_t rates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};
    HeaderFacts h;
    const int versionBits = (b[1] >> 3) & 3;
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0 || ((b[1] >> 1) & 3) != 1 || versionBits < 2 ||
        ((b[2] >> 2) & 3) == 3) {
        return h;
    }
    const int v = versionBits == 3 ? 0 : 1;
    const uint32_t bitrate = kbps[v][b[2] >> 4];
    if (bitrate == 0) {
        return h;
    }
    h.version = v;
    h.rate = rates[v][(b[2] >> 2) & 3];
    h.mono = (b[3] >> 6) == 3;
    // An MPEG-2 frame holds half the samples of an MPEG-1 frame, hence half the factor. For FF FB
    // 90 44 that is 144000 * 128 / 44100 = 417 bytes, with no padding byte.
    h.length = (v == 0 ? 144000 : 72000) * bitrate / h.rate + ((b[2] >> 1) & 1);
    return h;
}

} // namespace

// Makes `size` bytes of noise sprinkled with frame headers that lead nowhere, to be placed before
// `stream`. The same arguments give the same bytes, as the generator's sequence is fixed by the
// standard.
Bytes mp3StraySyncs(size_t size, uint32_t seed, const Bytes& stream)
{
    std::mt19937 random(seed);
    Bytes junk(size);
    for (uint8_t& b : junk) {
        b = static_cast<uint8_t>(random());
    }
    // The stream's own first header is one of the kinds, so some strays agree with the real frames
    // in version, rate and channels.
    Bytes own = {0xFF, 0xFB, 0x90, 0x44};
    if (stream.size() >= 4) {
        own.assign(stream.begin(), stream.begin() + 4);
    }
    const Bytes kinds[] = {own, {0xFF, 0xFB, 0x90, 0x44}, {0xFF, 0xF3, 0x14, 0xC4}, {0xFF, 0xF3, 0x80, 0xC0},
        {0xFF, 0xFD, 0x90, 0x44}, {0xFF, 0xE0, 0x00, 0x00}};
    // About one header per 48 bytes: 480 bytes get ten, some of which may overwrite others. The
    // last start drawn is size - 4, so a copy ends within the junk.
    for (size_t n = size / 48; n > 0 && size >= 4; --n) {
        const Bytes& kind = kinds[random() % std::size(kinds)];
        std::copy(
            kind.begin(), kind.end(), junk.begin() + static_cast<std::ptrdiff_t>(random() % (size - 3)));
    }
    // Clear the first byte of every header that something confirms, until
    // none is left (a cleared byte can change a header three bytes before).
    Bytes all = junk;
    // Headers near the end of the junk point into the stream, so the search needs its beginning
    // too.
    all.insert(all.end(), stream.begin(),
        stream.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(stream.size(), 4096)));
    // This ends because each clearing turns an FF into 0 and no byte is ever set back.
    for (bool cleared = true; cleared;) {
        cleared = false;
        // The search starts at junk positions alone, so the stream is read but not changed.
        for (size_t p = 0; p < size && p + 4 <= all.size(); ++p) {
            const HeaderFacts h = headerAt(all.data() + p);
            if (h.length == 0) {
                continue;
            }
            const size_t next = p + h.length;
            // A header counts as confirmed if its frame ends exactly where the junk ends, or at a
            // header of the same stream, or at an ID3v1 tag. A frame that ends beyond the copied
            // bytes is not confirmed.
            const bool confirmed = next == size ||
                (next + 4 <= all.size() &&
                    (headerAt(all.data() + next).sameStream(h) ||
                        std::memcmp(all.data() + next, "TAG", 3) == 0));
            if (confirmed) {
                all[p] = 0;
                junk[p] = 0;
                cleared = true;
            }
        }
    }
    return junk;
}

Bytes makeMp3(const Signal& signal, const Mp3Options& options)
{
    if (signal.channels != 1 && signal.channels != 2) {
        throw std::invalid_argument("MP3 fixtures are mono or stereo");
    }
    std::unique_ptr<lame_global_flags, LameDeleter> gf(lame_init());
    if (!gf) {
        throw std::runtime_error("lame_init failed");
    }
    lame_set_num_channels(gf.get(), signal.channels);
    lame_set_in_samplerate(gf.get(), static_cast<int>(signal.rate));
    lame_set_out_samplerate(gf.get(), static_cast<int>(signal.rate));
    lame_set_mode(gf.get(), signal.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(gf.get(), 5);
    lame_set_bWriteVbrTag(gf.get(), options.infoFrame ? 1 : 0);
    // The tags are put around the audio further down, so the encoder must not add its own.
    lame_set_write_id3tag_automatic(gf.get(), 0);
    // A quality of 0 or more selects variable bitrate; a negative one selects the constant
    // bitrate.
    if (options.vbrQuality >= 0) {
        lame_set_VBR(gf.get(), vbr_default);
        lame_set_VBR_quality(gf.get(), static_cast<float>(options.vbrQuality));
    } else {
        lame_set_VBR(gf.get(), vbr_off);
        lame_set_brate(gf.get(), options.bitrateKbps);
    }
    // The settings above take effect here, so they have to come before this call.
    if (lame_init_params(gf.get()) < 0) {
        throw std::runtime_error("lame refused the settings");
    }

    Bytes audio;
    const size_t frames = signal.frames();
    const size_t step = 4096;
    std::vector<float> left(step), right(step);
    // LAME asks for 1.25 bytes per sample plus 7200 in the worst case: 12320 for 4096 samples,
    // against 15392 here.
    std::vector<unsigned char> buffer(step * 2 + 7200);
    for (size_t done = 0; done < frames; done += step) {
        const size_t n = std::min(step, frames - done);
        for (size_t i = 0; i < n; ++i) {
            left[i] = signal.samples[(done + i) * signal.channels];
            // For mono the offset is 0, so both sides get the same sample.
            right[i] = signal.samples[(done + i) * signal.channels + (signal.channels - 1)];
        }
        // The float entry point takes samples in [-1, 1].
        const int produced = lame_encode_buffer_ieee_float(gf.get(), left.data(), right.data(),
            static_cast<int>(n), buffer.data(), static_cast<int>(buffer.size()));
        appendEncoded(audio, buffer, produced);
    }
    // Pushes out the samples the encoder still holds. It must precede the Info frame below, whose
    // totals cover the whole stream.
    appendEncoded(audio, buffer, lame_encode_flush(gf.get(), buffer.data(), static_cast<int>(buffer.size())));

    if (options.infoFrame) {
        // The first frame was reserved for the Info frame; fill it in now that
        // the totals are known.
        std::vector<unsigned char> tag(2880);
        const size_t tagSize = lame_get_lametag_frame(gf.get(), tag.data(), tag.size());
        if (tagSize > 0 && tagSize <= audio.size()) {
            std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tagSize), audio.begin());
        }
    }

    Bytes out;
    if (options.id3v2) {
        out = id3v2Tag(options.title, options.id3v2Padding);
    }
    out.insert(out.end(), audio.begin(), audio.end());
    if (options.id3v1) {
        const Bytes trailer = id3v1Tag(options.title);
        out.insert(out.end(), trailer.begin(), trailer.end());
    }
    return out;
}

// The frame size is a plain big-endian number that counts the encoding byte, so "Song" gives 5.
// The tag size counts frame and padding but not the tag's own 10-byte header.
Bytes id3v2Tag(const std::string& title, uint32_t padding)
{
    // One TIT2 frame: text encoding 0 (Latin-1) and the title.
    Bytes frame = {'T', 'I', 'T', '2'};
    const uint32_t frameSize = static_cast<uint32_t>(title.size() + 1);
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame.push_back(static_cast<uint8_t>(frameSize >> shift));
    }
    frame.push_back(0);
    frame.push_back(0); // flags
    frame.push_back(0); // encoding
    frame.insert(frame.end(), title.begin(), title.end());

    const uint32_t size = static_cast<uint32_t>(frame.size()) + padding;
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    // The tag size is synchsafe: 7 bits per byte.
    for (int shift = 21; shift >= 0; shift -= 7) {
        // A size of 300 becomes 00 00 02 2C, as 2 * 128 + 44 = 300. No byte has its top bit set,
        // so the size cannot look like an MPEG sync.
        tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
    }
    tag.insert(tag.end(), frame.begin(), frame.end());
    tag.insert(tag.end(), padding, 0);
    return tag;
}

// The tag is 128 bytes whatever the title: a longer title is cut to 30 bytes, and a shorter one
// leaves zeros behind it.
Bytes id3v1Tag(const std::string& title)
{
    Bytes tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    std::copy_n(title.begin(), std::min<size_t>(title.size(), 30), tag.begin() + 3);
    tag[127] = 0xFF; // genre: none
    return tag;
}

} // namespace Nerova::Fixtures
