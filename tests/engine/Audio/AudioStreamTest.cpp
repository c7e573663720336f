// Format detection, the load of an audio stream at once and on the I/O
// thread, and a stream's life in the cache.
#include "support/DecoderTestSupport.h"

#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/DetectAudioFormat.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/IO/FileManager.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace Nerova::Test {
namespace {

using namespace Fixtures;
using namespace std::string_literals;

// Copies by the string's length, so zero bytes inside the text survive. The literals need their s
// suffix for that: a plain char pointer would end at the first zero.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Puts an ID3v1 tag at the very end of the data, where that format has its place, and leaves the
// leading bytes as they are.
Bytes withTrailer(Bytes data)
{
    const Bytes tag = id3v1Tag("t");
    data.insert(data.end(), tag.begin(), tag.end());
    return data;
}

TEST(DetectAudioFormat, RecognisesTheLeadingBytesInOrder)
{
    struct DetectCase {
        const char* name;
        Bytes data;
        AudioFormatKind kind;
    };
    // Four bytes are the least that is looked at, so a bare "ID3" is not recognised. A frame sync
    // needs eleven set bits: FF E0 has them, while FF DF lacks bit 0x20 of the second byte. RIFF
    // counts only together with the WAVE form; with another form the search goes on, and a trailer
    // at the end still makes it an MP3.
    const DetectCase cases[] = {
        {"empty", {}, AudioFormatKind::Unrecognized},
        {"three bytes", text("ID3"s), AudioFormatKind::Unrecognized},
        {"RIFF WAVE", text("RIFF\x10\0\0\0WAVEfmt "s), AudioFormatKind::Wave},
        {"RIFF of another form", text("RIFF\x10\0\0\0AVI LIST"s), AudioFormatKind::Unrecognized},
        {"RIFF of another form with a trailer", withTrailer(text("RIFF\x10\0\0\0AVI LIST"s)),
            AudioFormatKind::Mp3},
        {"RIFF cut short", text("RIFF\x10\0\0\0WA"s), AudioFormatKind::Unrecognized},
        {"OggS", text("OggS\0\x02"s), AudioFormatKind::Ogg},
        {"MThd", text("MThd\0\0\0\x06"s), AudioFormatKind::Midi},
        {"ID3 whatever follows", text("ID3\x7F\x7F"s), AudioFormatKind::Mp3},
        {"frame sync FF FB", Bytes{0xFF, 0xFB, 0x90, 0x00}, AudioFormatKind::Mp3},
        {"frame sync FF E0", Bytes{0xFF, 0xE0, 0x00, 0x00}, AudioFormatKind::Mp3},
        {"no sync FF DF", Bytes{0xFF, 0xDF, 0x00, 0x00, 0x00}, AudioFormatKind::Unrecognized},
        {"ID3v1 trailer only", withTrailer(Bytes(300, 0x11)), AudioFormatKind::Mp3},
        {"OggS not at the start", text("xOggS\0\0"s), AudioFormatKind::Unrecognized},
        {"MThd not at the start", text("\0MThd\0\0"s), AudioFormatKind::Unrecognized},
        {"text", text("hello, world"s), AudioFormatKind::Unrecognized},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Stream> stream = streamOf(c.data);
        // An empty stream is left alone, since position 2 would lie beyond its end.
        if (c.data.size() >= 2) {
            stream->seek(2, SeekOrigin::Begin);
            stream->seek(0, SeekOrigin::Begin);
        }
        EXPECT_EQ(DetectAudioFormat(stream.get()), c.kind);
        // Detection reads from the source a decoder is given afterwards, so it has to put the
        // position back.
        EXPECT_EQ(stream->getPosition(), 0);
    }
    // A null stream is allowed and gives the same answer as unknown data.
    EXPECT_EQ(DetectAudioFormat(nullptr), AudioFormatKind::Unrecognized);
}

// Restoring means the position the caller had, here 2, and not the start. It also holds when the
// stream is too short to be examined.
TEST(DetectAudioFormat, LeavesAShortStreamWhereItWas)
{
    RefPtr<Stream> stream = streamOf(text("RIF"s));
    stream->seek(2, SeekOrigin::Begin);
    EXPECT_EQ(DetectAudioFormat(stream.get()), AudioFormatKind::Unrecognized);
    EXPECT_EQ(stream->getPosition(), 2);
}

// Builds a stream that belongs to no manager and has loaded nothing yet. The local reference to
// the source ends on return, so the AudioStream has to hold its own until the load. The RefPtr
// takes over the reference the new object starts with.
RefPtr<AudioStream> newStream(const Bytes& data)
{
    RefPtr<Stream> source = streamOf(data);
    return RefPtr<AudioStream>(new (MemoryFlag::Engine) AudioStream(nullptr, source.get()));
}

// The format is found from the content alone, as the sources are memory streams without a file
// name.
TEST(AudioStream, LoadsEachFormatWithItsDecoder)
{
    const Signal tone = sine(440, 0.2, 22050);
    MidiFileWriter midi(480);
    const size_t track = midi.addTrack();
    midi.noteOn(track, 0, 0, 60, 100).noteOff(track, 480, 0, 60);
    struct LoadCase {
        const char* name;
        Bytes data;
        AudioFormatKind kind;
    };
    const LoadCase cases[] = {
        {"WAVE", makeWave(tone), AudioFormatKind::Wave},
        {"Ogg Vorbis", makeOgg(tone), AudioFormatKind::Ogg},
        {"MP3", makeMp3(tone, {.bitrateKbps = 64}), AudioFormatKind::Mp3},
        {"MIDI", midi.bytes(), AudioFormatKind::Midi},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<AudioStream> stream = newStream(c.data);
        // Before any load this answers false and does not throw; an exception is kept for a failed
        // load.
        EXPECT_FALSE(stream->checkLoaded());
        // With false the load runs on the calling thread, so the state is final when the call
        // returns and no waiting is needed.
        stream->startLoading(false);
        EXPECT_EQ(stream->getASyncIOState(), ASyncIOState::Completed);
        ASSERT_TRUE(stream->checkLoaded());
        EXPECT_EQ(stream->getFormat(), c.kind);
        ASSERT_NE(stream->getDecoder(), nullptr);
        EXPECT_EQ(stream->getDecoder()->getFormatKind(), c.kind);
        // A MIDI file holds notes and no samples, so there is no sampling rate to compare with the
        // tone's 22050.
        if (c.kind != AudioFormatKind::Midi) {
            EXPECT_EQ(stream->getDecoder()->getWaveFormat()->samplesPerSec, 22050u);
        }
    }
}

TEST(AudioStream, SynchronousFailureReachesTheCaller)
{
    RefPtr<AudioStream> unknown = newStream(text("not audio at all"s));
    // Caught by hand and not with EXPECT_THROW, because the exception's origin is checked too:
    // with no format recognised, the stream itself raises the error and not a decoder.
    try {
        unknown->startLoading(false);
        ADD_FAILURE() << "loaded";
    } catch (const InvalidFormatException& e) {
        EXPECT_EQ(sourceOf(e), "src/Audio/AudioStream.cpp");
    }
    EXPECT_EQ(unknown->getASyncIOState(), ASyncIOState::Failed);
    // The caller has already received the exception, so checkLoaded only answers false here. After
    // a failed load on the I/O thread it throws instead.
    EXPECT_FALSE(unknown->checkLoaded());
    EXPECT_EQ(unknown->getDecoder(), nullptr);

    // The decoder made before a failing attach stays with the stream.
    RefPtr<AudioStream> damaged = newStream(makeRiff({fmtChunk(1, 8000, SampleFormat::Pcm16)}));
    // The RIFF data has a format chunk but no data chunk. That is enough to be detected as WAVE,
    // so a decoder is made and the failure comes only when it reads the source.
    EXPECT_THROW(damaged->startLoading(false), InvalidFormatException);
    EXPECT_EQ(damaged->getFormat(), AudioFormatKind::Wave);
    EXPECT_NE(damaged->getDecoder(), nullptr);
    EXPECT_FALSE(damaged->checkLoaded());
}

// Waits for the I/O thread to finish with the stream.
void waitForLoad(AudioStream& stream)
{
    // Gives up after about 2.5 seconds (500 times 5 ms), so a load that never ends fails the test
    // and does not block it.
    for (int i = 0; i < 500; ++i) {
        // Read once per turn, so both comparisons see the same state while the I/O thread may be
        // changing it. checkLoaded would not serve here, as it throws for a failed load.
        const ASyncIOState state = stream.getASyncIOState();
        if (state == ASyncIOState::Completed || state == ASyncIOState::Failed) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // FAIL leaves only this helper; the calling test goes on to its own checks.
    FAIL() << "the load never ended";
}

// An exception cannot pass from the I/O thread to the caller, so the stream keeps it and raises it
// when checkLoaded is called.
TEST(AudioStream, LoadsOnTheIOThreadAndKeepsItsFailure)
{
    RefPtr<FileManager> files(new (MemoryFlag::Engine) FileManager);
    RefPtr<AudioStream> good = newStream(makeOgg(sine(440, 0.1, 8000)));
    RefPtr<AudioStream> bad = newStream(makeRiff({fmtChunk(1, 8000, SampleFormat::Pcm16)}));
    good->startLoading(true, files.get());
    bad->startLoading(true, files.get());
    waitForLoad(*good);
    waitForLoad(*bad);
    EXPECT_TRUE(good->checkLoaded());
    EXPECT_EQ(good->getFormat(), AudioFormatKind::Ogg);

    // Raised with its own class, so the host is told a format error, not an
    // unknown one.
    std::string first;
    // Asked three times, because raising the failure must not use it up: the class and the message
    // have to be the same again.
    for (int i = 0; i < 3; ++i) {
        try {
            bad->checkLoaded();
            ADD_FAILURE() << "no failure raised";
        } catch (const InvalidFormatException& e) {
            if (i == 0) {
                first = messageOf(e);
                // The origin must survive the change of threads and still name the place where the
                // error arose, not the place where it is raised again.
                EXPECT_EQ(sourceOf(e), "src/Audio/WaveDecoder.cpp");
            }
            EXPECT_EQ(messageOf(e), first);
        } catch (const Exception&) {
            ADD_FAILURE() << "raised as another class";
        }
    }
    // Without this, three empty messages would also count as equal.
    EXPECT_FALSE(first.empty());
}

TEST(AudioStream, LoadsFilesFromDiskThroughTheFileManager)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::path(NEROVA_BINARY_DIR) / ("audio-data-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const Signal tone = sine(440, 0.3, 22050, 2);
    struct FileCase {
        const char* name;
        Bytes data;
        AudioFormatKind kind;
    };
    const FileCase cases[] = {
        {"tone.wav", makeWave(tone), AudioFormatKind::Wave},
        {"tone.ogg", makeOgg(tone), AudioFormatKind::Ogg},
        {"tone.mp3", makeMp3(tone, {.bitrateKbps = 128, .id3v1 = true}), AudioFormatKind::Mp3},
        // Shorter than the trailer a tagless MP3 is looked for in.
        {"short.bin", text("0123456789"s), AudioFormatKind::Unrecognized},
    };
    RefPtr<FileManager> files(new (MemoryFlag::Engine) FileManager);
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        // The temporary ofstream is closed at the end of this statement, so the whole file is on
        // disk before the file manager opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.data.data()), c.data.size());
        const std::basic_string<TChar> name(path.begin(), path.end());
        RefPtr<Stream> source(files->createFileStream(name.c_str()));
        // The same source goes to the AudioStream below, which is why its position is checked
        // again here for a real file.
        EXPECT_EQ(DetectAudioFormat(source.get()), c.kind);
        EXPECT_EQ(source->getPosition(), 0);
        RefPtr<AudioStream> stream(new (MemoryFlag::Engine) AudioStream(nullptr, source.get()));
        stream->startLoading(true, files.get());
        waitForLoad(*stream);
        // checkLoaded throws for this file, and there is no decoder to examine, so the rest of the
        // loop is skipped.
        if (c.kind == AudioFormatKind::Unrecognized) {
            EXPECT_THROW(stream->checkLoaded(), Exception);
            continue;
        }
        ASSERT_TRUE(stream->checkLoaded());
        AudioDecoder& decoder = *stream->getDecoder();
        const Bytes whole = filled(decoder);
        // One decoder is read twice, first as a whole and then by streaming; both ways must give
        // identical bytes, or a sound would differ with the type of its player.
        EXPECT_EQ(streamed(decoder, decoder.getBytesPerSecond()), whole);
        const WaveFormat& f = *decoder.getWaveFormat();
        const Signal heard = fromPcm16(whole.data(), whole.size(), f.channels, f.samplesPerSec);
        // Looks at the second channel, so a decoder that lost or emptied it would be noticed. The
        // 3 Hz of tolerance leave room for the lossy formats.
        EXPECT_NEAR(dominantFrequency(heard.channel(1), f.samplesPerSec), 440, 3);
    }
    std::filesystem::remove_all(folder);
}

TEST(AudioStream, ReleasedToZeroLivesOnInTheCache)
{
    RefPtr<CacheManager> cache(new (MemoryFlag::Engine) CacheManager(4, 0));
    const CacheLookupKey key(uint64_t{42});
    // Detached so that the test counts by hand: the stream now has exactly one reference, which
    // the release below gives up.
    AudioStream* stream = newStream(makeWave(sine(440, 0.1, 8000))).detach();
    stream->startLoading(false);
    AudioDecoder* decoder = stream->getDecoder();
    cache->registerObject(key, stream);
    // Zero references would normally destroy the object; a registered stream passes to the cache's
    // store instead, so the pointer stays valid.
    EXPECT_EQ(stream->release(), 0);
    EXPECT_EQ(cache->getStoredCount(), 1);

    ICacheObject* found = cache->findAndAddRef(key);
    ASSERT_EQ(found, static_cast<ICacheObject*>(stream));
    // Taken out of the store, the stream starts again at one reference, which belongs to the
    // caller of the lookup.
    EXPECT_EQ(stream->getReferenceCount(), 1);
    // The same decoder as before shows that the stream was kept whole and not loaded anew.
    EXPECT_EQ(stream->getDecoder(), decoder);
    EXPECT_TRUE(stream->checkLoaded());
    EXPECT_EQ(stream->getCacheRegistration().getMemorySize(), 0);
    // Back to zero references and into the store, so that finalize has something to let go. The
    // stream must not be touched after that.
    stream->release();
    cache->finalize();
    EXPECT_EQ(cache->getStoredCount(), 0);
}

} // namespace
} // namespace Nerova::Test
