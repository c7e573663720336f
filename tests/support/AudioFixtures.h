#pragma once

// Fixture makers for the tests of every subsystem: signals, the files made from
// them (WAVE, Ogg Vorbis, MP3, Standard MIDI File) and small analysis helpers
// for tests that assert on sound. Everything is generated here; nothing is read
// from elsewhere. Character-type free; samples are interleaved floats in [-1, 1].
// The output is the same on every run (fixed seeds, deterministic encoders).
//
// Link the CMake target nerova_test_support and include "support/AudioFixtures.h".
//
//     using namespace Nerova::Fixtures;
//     auto tone = sine(440, 1.0, 44100, 2);                 // 1 s, stereo
//     auto wav = makeWave(tone, {.format = SampleFormat::Pcm24});
//     auto ogg = makeOgg(tone, {.comments = loopComments(88200, 44100)});
//     auto mp3 = makeMp3(tone, {.vbrQuality = 2, .id3v1 = true});
//     ...render through the code under test into `out` (a Signal)...
//     EXPECT_NEAR(dominantFrequency(out.channel(0), out.rate), 440, 2);
//     EXPECT_GT(rms(out.channel(1)), 0.3);

#include "MidiFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Nerova::Fixtures {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Signals

/// Interleaved samples with their layout.
struct Signal {
    std::vector<float> samples{};
    uint16_t channels = 1;
    uint32_t rate = 44100;

    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
    /// The samples of one channel.
    std::vector<float> channel(uint16_t index) const;
    /// This signal followed by `other` (same layout).
    Signal& append(const Signal& other);
};

/// A sine of `frequency` Hz, the same on every channel.
Signal sine(double frequency, double seconds, uint32_t rate, uint16_t channels = 1, double amplitude = 0.5);
/// Zeros.
Signal silence(double seconds, uint32_t rate, uint16_t channels = 1);
/// Uniform white noise from a fixed seed: the same seed gives the same samples.
Signal noise(double seconds, uint32_t rate, uint16_t channels, uint32_t seed, double amplitude = 0.5);
/// Something an encoder works as hard on as on music: noise whose spectrum
/// moves (a low-pass sweeping between dull and bright, a little different
/// per channel) under chords of harmonics that change every quarter second.
/// The same seed gives the same samples.
Signal musicLike(double seconds, uint32_t rate, uint16_t channels, uint32_t seed);
/// A sine whose channels differ: channel c has frequency frequencies[c].
Signal multiSine(
    const std::vector<double>& frequencies, double seconds, uint32_t rate, double amplitude = 0.5);

/// Interleaved 16-bit little-endian PCM as a signal (what the decoders deliver);
/// decodeSamples below reads the other formats.
Signal fromPcm16(const void* data, size_t bytes, uint16_t channels, uint32_t rate);

// ---------------------------------------------------------------------------
// Analysis (on one channel; use Signal::channel for interleaved data)

double rms(std::span<const float> samples);
double peak(std::span<const float> samples);
/// The strongest frequency in Hz, from a windowed DFT of up to 16384 samples in
/// the middle of the data, refined between bins; 0 for silence.
double dominantFrequency(std::span<const float> samples, uint32_t rate);
/// Power of one frequency (Goertzel), normalised so a full-scale sine gives 0.25.
double tonePower(std::span<const float> samples, uint32_t rate, double frequency);
/// Sample indices where the sound starts after a quiet stretch: the RMS of a
/// 5 ms window rises above `level` after having been below level / 2.
std::vector<size_t> onsets(std::span<const float> samples, uint32_t rate, double level = 0.02);

/// Result of comparing two sample sequences.
struct Comparison {
    bool sameLength = false;
    double maxDifference = 0; ///< over the common length
    std::optional<size_t> firstOutside{}; ///< first index beyond the tolerance
    bool within() const { return sameLength && !firstOutside; }
};
Comparison compare(std::span<const float> a, std::span<const float> b, double tolerance);

// ---------------------------------------------------------------------------
// WAVE

enum class SampleFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float32 };

struct WaveChunk {
    WaveChunk(std::string chunkId, Bytes chunkPayload, std::optional<uint32_t> sizeField = std::nullopt) :
        id(std::move(chunkId)), payload(std::move(chunkPayload)), declaredSize(sizeField)
    { }

    std::string id; ///< four characters
    Bytes payload; ///< odd sizes get a pad byte when padding is asked for
    std::optional<uint32_t> declaredSize; ///< a size field other than the payload's (damaged files)
};

struct WaveOptions {
    SampleFormat format = SampleFormat::Pcm16;
    bool extensible = false; ///< WAVE_FORMAT_EXTENSIBLE "fmt " of 40 bytes
    bool fmtWithExtraSize = false; ///< an 18-byte "fmt " (extra size 0); ignored when extensible
    std::vector<WaveChunk> chunksBeforeData{};
    std::vector<WaveChunk> chunksAfterData{};
    bool padOddChunks = true; ///< RIFF pad bytes after odd-sized chunks
    std::optional<uint32_t> declaredDataSize{}; ///< "data" size field other than the real one
};

/// The sample bytes of a signal in a format (the payload of the "data" chunk).
Bytes encodeSamples(const Signal& signal, SampleFormat format);
/// Decodes sample bytes of a format back to a signal (8-bit is unsigned).
Signal decodeSamples(const void* data, size_t bytes, SampleFormat format, uint16_t channels, uint32_t rate);
/// A RIFF WAVE file: "fmt ", the chunks before data, "data", the chunks after.
Bytes makeWave(const Signal& signal, const WaveOptions& options = {});
/// The "fmt " chunk for a layout: 16 bytes, 18 with `withExtraSize`, 40 when
/// `extensible` (valid bits, speaker mask and the sub-format GUID).
WaveChunk fmtChunk(uint16_t channels, uint32_t rate, SampleFormat format, bool extensible = false,
    bool withExtraSize = false);
/// A RIFF file of these chunks exactly as given, in their order (for files that
/// makeWave does not write: "data" before "fmt ", no "data", short "fmt "...).
Bytes makeRiff(
    const std::vector<WaveChunk>& chunks, bool padOddChunks = true, const std::string& form = "WAVE");
/// Offset of the first chunk header with this id after the RIFF header, if any;
/// the walk assumes pad bytes after odd-sized chunks.
std::optional<size_t> findChunk(const Bytes& riff, const std::string& id);

/// The first `keep` bytes.
Bytes truncated(const Bytes& data, size_t keep);
/// All but the last `drop` bytes.
Bytes withoutTail(const Bytes& data, size_t drop);
/// The parts one after the other.
Bytes joined(std::initializer_list<Bytes> parts);

// ---------------------------------------------------------------------------
// Ogg Vorbis (libvorbisenc)

struct OggOptions {
    float quality = 0.2f; ///< vorbisenc VBR quality, -0.1 .. 1
    std::vector<std::string> comments{}; ///< "KEY=value" texts, written as given
    int serial = 1;
};

Bytes makeOgg(const Signal& signal, const OggOptions& options = {});
/// Offsets of the Ogg pages in a file, in order (each starts with "OggS").
std::vector<size_t> oggPageOffsets(const Bytes& ogg);
/// Recomputes the checksum of every page, so that bytes changed on purpose
/// reach the decoder instead of being dropped with their page.
void refreshOggChecksums(Bytes& ogg);
/// The usual loop comments: "LOOPSTART=<start>" and "LOOPLENGTH=<length>".
/// `separator` replaces '=' for the variants some tools write.
std::vector<std::string> loopComments(uint32_t start, uint32_t length, char separator = '=');

/// One packet of an Ogg stream and the granule position of the page it ends
/// (-1 when another packet ends on the same page after it).
struct OggPacket {
    Bytes data{};
    int64_t granule = -1;
};
/// The packets of the logical stream that begins first in an Ogg file.
std::vector<OggPacket> oggPackets(const Bytes& ogg);
/// One logical stream of these packets: the first on a page of its own, the
/// next two (the other headers) on the next page, then a page ends after
/// every packet with a granule position and after the last one.
Bytes oggOfPackets(const std::vector<OggPacket>& packets, int serial = 1);

/// A Vorbis codebook written field by field: its codewords fill the binary
/// tree exactly (lengths stored in the ordered form), and a book with a
/// lookup type 1 (lattice) or 2 stores its values in `valueBits` bits each.
struct VorbisCodebook {
    uint32_t dimensions = 1;
    uint32_t entries = 2;
    uint32_t lookupType = 0;
    uint32_t valueBits = 1;
};
/// The setup header with these books added after its own, where nothing
/// refers to them.
Bytes withExtraCodebooks(const Bytes& setupHeader, const std::vector<VorbisCodebook>& books);
/// The Ogg file whose setup header has these books added (see above).
Bytes oggWithExtraCodebooks(const Bytes& ogg, const std::vector<VorbisCodebook>& books);
/// A Vorbis residue written field by field: type 0 over the first 256
/// values, `classifications` classes numbered by the codebook `classBook`,
/// and no books of values, so that every class decodes to silence.
struct VorbisResidue {
    uint32_t classifications = 1;
    uint32_t classBook = 0;
};
/// A whole Vorbis setup header written field by field: these codebooks, one
/// floor of type 1 without partitions, these residues, one mapping (floor 0
/// and residue 0 for every channel) and one mode of short blocks.
Bytes vorbisSetupHeader(const std::vector<VorbisCodebook>& books, const std::vector<VorbisResidue>& residues);
/// The first two headers of `ogg` (an encoder's stream), then `setupHeader`
/// (one mode of short blocks, as vorbisSetupHeader writes it) and `packets`
/// one-byte audio packets whose channels are all unused: each after the
/// first decodes to half a short block of silence.
Bytes oggWithSetupHeader(const Bytes& ogg, const Bytes& setupHeader, size_t packets);
/// A Vorbis stream of `packets` one-byte audio packets after the headers of
/// an encoder's stream: each packet is a long block of 8192 samples whose
/// channels are all unused, so each after the first really decodes to
/// 4096 frames of silence. Pages of 64 packets with their granules. At
/// rates from 16 kHz (below, the encoder's modes are laid out otherwise).
Bytes makeOggOfSilentBlocks(uint16_t channels, uint32_t rate, size_t packets, int serial = 1);

// ---------------------------------------------------------------------------
// MP3 (libmp3lame). The signal's rate selects the MPEG version: 32/44.1/48 kHz
// give MPEG-1, 16/22.05/24 kHz MPEG-2 and 8/11.025/12 kHz MPEG-2.5. Other
// layers are not written by lame: patch the layer bits of the headers instead.

struct Mp3Options {
    int bitrateKbps = 128; ///< constant bitrate (when vbrQuality < 0)
    int vbrQuality = -1; ///< 0 (best) .. 9: variable bitrate
    bool infoFrame = true; ///< the Xing/Info frame at the start
    bool id3v1 = false; ///< 128-byte "TAG" trailer
    bool id3v2 = false; ///< ID3v2.3 tag in front
    uint32_t id3v2Padding = 0; ///< zero bytes inside the ID3v2 tag
    std::string title = "Nerova fixture";
};

/// The MP3 file; throws std::runtime_error when lame refuses the settings.
Bytes makeMp3(const Signal& signal, const Mp3Options& options = {});
/// An ID3v2.3 tag holding a title frame, with its synchsafe size.
Bytes id3v2Tag(const std::string& title, uint32_t padding = 0);
/// A 128-byte ID3v1 trailer.
Bytes id3v1Tag(const std::string& title);
/// `size` bytes of junk from a seed, full of things that look like frame
/// headers (copies of the first header of `stream`, headers of other streams
/// and layers, bare syncs) and yet holding nothing an MP3 reader may take for
/// a frame when `stream` follows it: no header is followed, one frame length
/// on, by a header of its own stream or an ID3v1 tag, in the junk or in the
/// stream, nor ends right where the stream begins.
Bytes mp3StraySyncs(size_t size, uint32_t seed, const Bytes& stream);

} // namespace Nerova::Fixtures
