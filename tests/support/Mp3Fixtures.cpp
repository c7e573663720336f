// MP3 fixtures through libmp3lame, with tags added here.
#include "AudioFixtures.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Nerova::Fixtures {

namespace {

// Encodes a Signal to MP3 with LAME and can wrap the audio in ID3 tags. makeMp3 sets up an
// encoder, feeds it blocks of samples, flushes it and then patches the first frame, and this order
// matters because the totals exist only after the flush. The pieces are joined last, in file
// order: ID3v2, audio, ID3v1. The two tag builders work on plain bytes and need no encoder.
// Failures reported by LAME become exceptions, and the deleter closes the encoder while they
// unwind.
struct LameDeleter {
    void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// LAME returns a byte count or a negative error code, so the sign is checked before the value
// serves as a length. Zero is normal while LAME is still buffering and appends nothing.
void appendEncoded(Bytes& out, const std::vector<unsigned char>& buffer, int produced)
{
    if (produced < 0) {
        throw std::runtime_error("lame failed to encode: " + std::to_string(produced));
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
}

} // namespace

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
    // Left unset, the output rate is LAME's choice and may be lower than the input at small
    // bitrates.
    lame_set_out_samplerate(gf.get(), static_cast<int>(signal.rate));
    lame_set_mode(gf.get(), signal.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(gf.get(), 5);
    lame_set_bWriteVbrTag(gf.get(), options.infoFrame ? 1 : 0);
    lame_set_write_id3tag_automatic(gf.get(), 0);
    // A negative vbrQuality selects constant bitrate; bitrateKbps is ignored otherwise.
    if (options.vbrQuality >= 0) {
        lame_set_VBR(gf.get(), vbr_default);
        lame_set_VBR_quality(gf.get(), static_cast<float>(options.vbrQuality));
    } else {
        lame_set_VBR(gf.get(), vbr_off);
        lame_set_brate(gf.get(), options.bitrateKbps);
    }
    if (lame_init_params(gf.get()) < 0) {
        throw std::runtime_error("lame refused the settings");
    }

    Bytes audio;
    const size_t frames = signal.frames();
    const size_t step = 4096;
    std::vector<float> left(step), right(step);
    // LAME's documented worst case is 1.25 bytes per sample plus 7200: 12320 bytes for 4096
    // samples, against 15392 here.
    std::vector<unsigned char> buffer(step * 2 + 7200);
    for (size_t done = 0; done < frames; done += step) {
        const size_t n = std::min(step, frames - done);
        for (size_t i = 0; i < n; ++i) {
            left[i] = signal.samples[(done + i) * signal.channels];
            // For mono the added offset is 0, so right repeats left; for stereo it is 1.
            right[i] = signal.samples[(done + i) * signal.channels + (signal.channels - 1)];
        }
        // The float entry point takes samples in [-1, 1].
        const int produced = lame_encode_buffer_ieee_float(gf.get(), left.data(), right.data(),
            static_cast<int>(n), buffer.data(), static_cast<int>(buffer.size()));
        appendEncoded(audio, buffer, produced);
    }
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

    // The patch above relies on audio starting with the first MP3 frame, so the ID3v2 tag goes in
    // front only now.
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

    // The size leaves out the ten-byte tag header but counts the padding. Title "abc" makes a
    // 14-byte frame; with 200 bytes of padding the size is 214, stored as 00 00 01 56.
    const uint32_t size = static_cast<uint32_t>(frame.size()) + padding;
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    // The tag size is synchsafe: 7 bits per byte.
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
    }
    tag.insert(tag.end(), frame.begin(), frame.end());
    tag.insert(tag.end(), padding, 0);
    return tag;
}

Bytes id3v1Tag(const std::string& title)
{
    Bytes tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    // Titles are cut at 30 bytes; shorter ones keep the zero fill behind them.
    std::copy_n(title.begin(), std::min<size_t>(title.size(), 30), tag.begin() + 3);
    tag[127] = 0xFF; // genre: none
    return tag;
}

} // namespace Nerova::Fixtures
