// Damaged files made into sounds and played, each in a child process of its
// own: a file is refused with the format error and a message, or it plays to
// its end, and either way it takes little memory beyond its own size and
// the host process lives.
#include "AudioTestSupport.h"

#include <Nerova/IO/ASyncIOObject.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace Nerova::AudioTests {
namespace {

using namespace Fixtures;

constexpr std::size_t MemoryAllowance = std::size_t{100} << 20;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves terabytes of address space: only the resident
// memory can be measured there.
constexpr bool AddressSpaceLimitWorks = false;
#else
constexpr bool AddressSpaceLimitWorks = true;
#endif

// What became of a file in the child: its exit code.
enum Outcome : int {
    Played = 0,
    Refused = 1,
    RefusedWithoutFormatError = 2,
    RefusedWithoutMessage = 3,
    TooMuchMemory = 4,
    NeverEnded = 5,
};

const char* nameOf(int outcome)
{
    static const char* const names[] = {"played", "refused", "refused with another error",
        "refused with no message", "took too much memory", "never ended"};
    return outcome >= 0 && outcome < 6 ? names[outcome] : "unknown";
}

std::size_t pageCounts(int field)
{
    std::ifstream statm("/proc/self/statm");
    std::size_t values[2] = {};
    statm >> values[0] >> values[1];
    return values[field] * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t peakResident()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// The child's work: the file as a sound loaded on the I/O thread, played in
// the given mode until it ends, is refused, or 20 s of sound have passed.
int playInThisProcess(const Bytes& file, SoundPlayingMode mode)
{
    Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Offline, Rate, 2});
    FileManager* fileManager = new FileManager();
    AudioManagerSettings settings;
    settings.fileManager = fileManager;
    AudioManagerImpl* manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
    std::vector<float> block(PassFrames * 2);

    // From here on only the file's own memory and a little more.
    const std::size_t resident = pageCounts(1);
    if (AddressSpaceLimitWorks) {
        const rlim_t limit = pageCounts(0) + file.size() * 2 + MemoryAllowance;
        const rlimit address{limit, limit};
        setrlimit(RLIMIT_AS, &address);
    }
    int outcome = NeverEnded;
    try {
        auto* source = new MemoryStream(file.data(), file.size(), true);
        Sound* sound = Sound::createFromStream(source, true);
        source->release();
        sound->setPlayingMode(mode);
        try {
            sound->play();
        } catch (const InvalidFormatException&) {
            // The I/O thread was quicker: the load has already failed, and
            // play raises its error. The loop below finds it too.
        }
        AudioStream* stream = sound->getAudioStream();
        for (int pass = 0; pass < 2000; ++pass) {
            const ASyncIOState state = stream->getASyncIOState();
            if (state == ASyncIOState::Waiting || state == ASyncIOState::Processing) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --pass;
                continue;
            }
            AudioManagerTestHooks::runPollingPass(manager, PassSeconds);
            AudioManagerTestHooks::renderOffline(manager, block.data(), PassFrames);
            if (state == ASyncIOState::Failed) {
                const Exception* failure = stream->getASyncIOException();
                outcome = dynamic_cast<const InvalidFormatException*>(failure) == nullptr
                    ? RefusedWithoutFormatError
                    : *failure->getMessage() == 0 ? RefusedWithoutMessage
                                                  : Refused;
                break;
            }
            if (sound->getPlayingState() == PlayingState::Stopped) {
                outcome = Played;
                break;
            }
        }
        sound->release();
    } catch (const OutOfMemoryException&) {
        outcome = TooMuchMemory;
    } catch (const std::bad_alloc&) {
        outcome = TooMuchMemory;
    }
    if (outcome != TooMuchMemory && peakResident() > resident + file.size() * 2 + MemoryAllowance) {
        outcome = TooMuchMemory;
    }
    manager->finalize();
    manager->release();
    fileManager->release();
    return outcome;
}

// Runs the file in a child; answers its outcome, or fails when it died.
int playInChild(const Bytes& file, SoundPlayingMode mode)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(playInThisProcess(file, mode));
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the process died with signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return -1;
    }
    return WEXITSTATUS(status);
}

void writeLittle(Bytes& data, std::size_t at, std::size_t bytes, uint64_t value)
{
    for (std::size_t i = 0; i < bytes; ++i) {
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A 16-bit mono WAVE of `seconds` whose byte-rate field is 0xFFFFFFF0.
Bytes waveWithHugeByteRate(double seconds)
{
    Bytes file = makeWave(sine(440, seconds, 22050, 1));
    writeLittle(file, *findChunk(file, "fmt ") + 8 + 8, 4, 0xFFFFFFF0u);
    return file;
}

Bytes oggWithGranule(int64_t granule)
{
    Bytes file = makeOgg(noise(0.5, 44100, 2, 3));
    const std::vector<std::size_t> pages = oggPageOffsets(file);
    writeLittle(file, pages.at(pages.size() / 2) + 6, 8, static_cast<uint64_t>(granule));
    refreshOggChecksums(file);
    return file;
}

Bytes oggWithRate(uint32_t rate)
{
    Bytes file = makeOgg(sine(440, 0.3, 44100, 2));
    writeLittle(
        file, 28 + 12, 4, rate); // after the page header, a lacing value, "\x01vorbis" and the version
    refreshOggChecksums(file);
    return file;
}

// The first codeword length of the setup header's first codebook changed, so
// that its codewords no longer fill their tree.
Bytes oggWithBrokenCodebook()
{
    Bytes file = makeOgg(sine(440, 0.3, 44100, 2));
    const auto setup = std::search(file.begin(), file.end(), "\x05vorbis", "\x05vorbis" + 7);
    const std::size_t payload = static_cast<std::size_t>(setup - file.begin()) + 7;
    auto bit = [&](std::size_t n) { return file[payload + n / 8] >> (n % 8) & 1; };
    // The count (8 bits), the sync (24), dimensions (16), entries (24), then
    // the ordered flag; an unordered book has its sparse flag next.
    std::size_t first = 8 + 24 + 16 + 24;
    first += bit(first) ? 1 : 2 + bit(first + 1);
    file[payload + first / 8] ^= static_cast<uint8_t>(1u << (first % 8));
    refreshOggChecksums(file);
    return file;
}

struct FileCase {
    const char* name;
    Bytes file;
    int expected;
};

void expectOutcomes(const std::vector<FileCase>& cases)
{
    for (const FileCase& c : cases) {
        for (SoundPlayingMode mode :
            {SoundPlayingMode::Auto, SoundPlayingMode::OnMemory, SoundPlayingMode::Streaming}) {
            SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(static_cast<int>(mode)));
            const int outcome = playInChild(c.file, mode);
            EXPECT_EQ(outcome, c.expected) << nameOf(outcome);
        }
    }
}

TEST(DamagedFiles, AreRefusedOrPlayWithBoundedMemory)
{
    std::vector<FileCase> cases;
    cases.push_back({"3 KB WAVE with a byte rate of 0xFFFFFFF0", waveWithHugeByteRate(0.07), Played});
    cases.push_back({"120 KB WAVE with a byte rate of 0xFFFFFFF0", waveWithHugeByteRate(2.8), Played});
    cases.push_back({"Ogg with a page granule of 2^31 - 1", oggWithGranule(0x7FFFFFFF), Played});
    cases.push_back({"Ogg with a page granule of 2^63 - 1", oggWithGranule(INT64_MAX), Played});
    cases.push_back({"Ogg claiming 2^31 - 1 Hz", oggWithRate(0x7FFFFFFFu), Refused});
    cases.push_back({"Ogg whose codebook cannot be built", oggWithBrokenCodebook(), Refused});
    const Bytes ogg = makeOgg(sine(440, 0.3, 8000, 1));
    cases.push_back({"Ogg with an unused codebook of 800,000 entries",
        oggWithExtraCodebooks(ogg, {{.dimensions = 1, .entries = 800000}}), Refused});
    cases.push_back({"Ogg with twelve unused lattice codebooks of 255 entries by 65,535 dimensions",
        oggWithExtraCodebooks(
            ogg, std::vector<VorbisCodebook>(12, {.dimensions = 65535, .entries = 255, .lookupType = 1})),
        Refused});
    // A chain whose second link has the same books and whose third is of
    // another codec, which vorbisfile fails on half-way through.
    {
        Bytes chain = ogg;
        for (const Bytes& link :
            {oggWithExtraCodebooks(makeOgg(sine(660, 0.3, 8000, 1), {.serial = 2}),
                 std::vector<VorbisCodebook>(12, {.dimensions = 65535, .entries = 255, .lookupType = 1})),
                oggOfPackets(
                    {{Bytes{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0}},
                        {Bytes{'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0, 0, 0, 0, 0}}},
                    3)}) {
            chain.insert(chain.end(), link.begin(), link.end());
        }
        cases.push_back({"Ogg chain of Vorbis, Vorbis with huge unused books, Opus", chain, Refused});
    }
    cases.push_back({"text", Bytes{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'}, Refused});
    expectOutcomes(cases);
}

TEST(DamagedFiles, CollectedOnesWhenPresent)
{
    // Files that once broke the engine, kept beside the project when they
    // are at hand; the classes they stand for are covered above.
    const std::string directory = NEROVA_REPRO_DIR;
    const std::pair<const char*, int> known[] = {{"wave_hugebps_3k.wav", Played},
        {"ogg_granule_4gb.ogg", Played}, {"ogg_vorbis_fpe_res2.ogg", Refused}, {"ogg_hugerate.ogg", Refused},
        {"ogg_hugebook_stack.ogg", Refused}};
    std::vector<FileCase> cases;
    for (const auto& [name, expected] : known) {
        std::ifstream in(directory + "/" + name, std::ios::binary);
        if (in) {
            cases.push_back({name, Bytes(std::istreambuf_iterator<char>(in), {}), expected});
        }
    }
    if (cases.empty()) {
        GTEST_SKIP() << "no collected files in " << directory;
    }
    expectOutcomes(cases);
}

} // namespace
} // namespace Nerova::AudioTests
