#include <Nerova/Audio/OggDecoder.h>

#include "DecoderSupport.h"
#include "OggChainWalk.h"
#include "PrefixStream.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

#include <NerovaSys/Base/MemoryRoom.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>

namespace Nerova {

namespace {

// Bytes asked of vorbisfile per call.
constexpr std::uint32_t PieceSize = 4096;
// The loop values are read from a text of at most this many characters.
constexpr std::size_t LoopValueCharacters = 19;
// vorbisfile reports each gap in the data once; more than this many in one
// decode is no stream worth going on with.
constexpr int MaxHolesPerDecode = 1024;

const char* openErrorName(int result)
{
    switch (result) {
    case OV_EREAD:
        return "OV_EREAD";
    case OV_EFAULT:
        return "OV_EFAULT";
    case OV_ENOTVORBIS:
        return "OV_ENOTVORBIS";
    case OV_EBADHEADER:
        return "OV_EBADHEADER";
    case OV_EVERSION:
        return "OV_EVERSION";
    default:
        return "";
    }
}

// The decimal value of a comment's text as a 32-bit C `atol` reads it:
// leading white space, an optional sign, the digits up to the first other
// character; 0 without digits. Values beyond 32 bits saturate.
std::int32_t parseLoopValue(const char* text, std::size_t length)
{
    length = std::min(length, LoopValueCharacters);
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{INT32_MAX} + 1);
    }
    if (negative) {
        value = -value;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The value text of a comment that starts with `key` (whose last character,
// normally '=', is not examined); null when the comment is another one.
const char* loopValueText(const char* comment, std::size_t length, const char* key, std::size_t& valueLength)
{
    const std::size_t keyLength = std::strlen(key); // the separator included
    if (length < keyLength - 1 || std::memcmp(comment, key, keyLength - 1) != 0) {
        return nullptr;
    }
    valueLength = length > keyLength ? length - keyLength : 0;
    return comment + std::min(length, keyLength);
}

} // namespace

OggDecoder::OggDecoder() : m_file(new (MemoryFlag::Engine) OggVorbis_File)
{
    std::memset(m_file.get(), 0, sizeof(OggVorbis_File));
}

OggDecoder::~OggDecoder()
{
    if (m_opened) {
        ov_clear(m_file.get());
    }
}

std::size_t OggDecoder::readCallback(void* buffer, std::size_t size, std::size_t count, void* stream)
{
    if (stream == nullptr || size == 0) {
        return 0;
    }
    auto* source = static_cast<Stream*>(stream);
    if (buffer == nullptr) {
        // vorbisfile reads into the buffer libogg grows for it without
        // checking that it could: nothing can be read, and vorbisfile
        // takes a read of nothing with errno set as a failed read.
        errno = ENOMEM;
        if (auto* prefix = dynamic_cast<PrefixStream*>(source)) {
            prefix->read(nullptr, size * count);
        }
        return 0;
    }
    return source->read(buffer, size * count) / size;
}

int OggDecoder::seekCallback(void* stream, std::int64_t offset, int whence)
{
    if (stream == nullptr) {
        return -1;
    }
    static_cast<Stream*>(stream)->seek(offset, static_cast<SeekOrigin>(whence));
    return 0;
}

int OggDecoder::closeCallback(void*)
{
    // The stream belongs to the decoder and the audio stream, not to vorbisfile.
    return 0;
}

long OggDecoder::tellCallback(void* stream)
{
    if (stream == nullptr) {
        return -1;
    }
    return static_cast<long>(static_cast<Stream*>(stream)->getPosition());
}

void OggDecoder::attachStream(Stream* source)
{
    if (source == nullptr) {
        NR_THROW(ArgumentException);
    }
    m_source.reset(source, true);
    source->seek(0, SeekOrigin::Begin);

    if (m_opened) {
        ov_clear(m_file.get());
        m_opened = false;
    }
    // vorbisfile trusts the setup header and the page granules: the walk
    // checks the one and measures what the data can really decode to.
    const OggChainWalk::Sound sound = OggChainWalk().walk(*source);
    if (sound.linkWithoutVorbis) {
        // What vorbisfile answers, once it has read and leaked the links
        // before that one.
        NR_THROW(InvalidFormatException, "ov_open_callbacks %s\n", openErrorName(OV_ENOTVORBIS));
    }
    source->seek(0, SeekOrigin::Begin);
    // vorbisfile sees the links of the sound and nothing after them.
    m_window.reset(new (MemoryFlag::Engine) PrefixStream(source, sound.end));
    m_libraryMemory = sound.libraryMemory;
    m_encodedSize = static_cast<std::uint64_t>(sound.end);
    if (!Sys::hasRoomFor(m_libraryMemory)) {
        NR_THROW(OutOfMemoryException);
    }

    const ov_callbacks callbacks = {&OggDecoder::readCallback, &OggDecoder::seekCallback,
        &OggDecoder::closeCallback, &OggDecoder::tellCallback};
    const int result = ov_open_callbacks(m_window.get(), m_file.get(), nullptr, 0, callbacks);
    if (result != 0) {
        // vorbisfile has cleared the state itself.
        std::memset(m_file.get(), 0, sizeof(OggVorbis_File));
        if (m_window->hadMissingBuffer()) {
            NR_THROW(OutOfMemoryException);
        }
        NR_THROW(InvalidFormatException, "ov_open_callbacks %s\n", openErrorName(result));
    }
    m_opened = true;

    const vorbis_info* info = ov_info(m_file.get(), -1);
    // Vorbis allows up to 255 channels and any rate up to 2^32 - 1; the
    // voice engine takes far fewer, and a sound it can never play is refused
    // now, with its format, rather than at every attempt to play it.
    WaveFormat stated;
    stated.formatTag = WaveFormatPcm;
    stated.channels = static_cast<std::uint16_t>(std::clamp(info->channels, 0, 0xFFFF));
    stated.samplesPerSec = static_cast<std::uint32_t>(std::clamp<long>(info->rate, 0, UINT32_MAX));
    stated.bitsPerSample = 16;
    if (!DecoderSupport::isPlayable(stated)) {
        NR_THROW(InvalidFormatException, "ogg format is not playable. channels:%d rate:%ld", info->channels,
            info->rate);
    }
    const std::uint16_t channels = stated.channels;
    const std::uint32_t rate = stated.samplesPerSec;
    m_format.formatTag = WaveFormatPcm;
    m_format.channels = channels;
    m_format.samplesPerSec = rate;
    m_format.avgBytesPerSec = rate * 16 / 8 * channels;
    m_format.blockAlign = static_cast<std::uint16_t>(channels * 2);
    m_format.bitsPerSample = 16;
    m_format.extraSize = 0;

    const ogg_int64_t total = ov_pcm_total(m_file.get(), -1);
    if (total == OV_EINVAL) {
        NR_THROW(InvalidFormatException, "ov_pcm_total %d\n", static_cast<int>(OV_EINVAL));
    }
    // The granules claim a length; a damaged one may claim hours of a few
    // kilobytes. The length is never more than the packets hold, nor more
    // whole frames than the 32-bit sizes can count.
    const std::uint32_t frameBytes = m_format.blockAlign;
    const std::uint64_t claimed = total > 0 ? static_cast<std::uint64_t>(total) : 0;
    const std::uint64_t frames = std::min({claimed, sound.samples, std::uint64_t{UINT32_MAX / frameBytes}});
    setDecodedSize(static_cast<std::uint32_t>(frames) * frameBytes);

    // Seeking sets the library up for decoding.
    if (!Sys::hasRoomFor(m_libraryMemory)) {
        NR_THROW(OutOfMemoryException);
    }
    ov_time_seek(m_file.get(), 0.0);
    readLoopComments();
}

void OggDecoder::setDecodedSize(std::uint32_t bytes)
{
    m_sourceDataSize = bytes;
    m_onMemoryPcmSize = bytes;
    m_totalUnits = bytes / m_format.blockAlign;
}

void OggDecoder::readLoopComments()
{
    m_loopStart = 0;
    m_loopLength = 0;
    const vorbis_comment* comments = ov_comment(m_file.get(), -1);
    if (comments == nullptr) {
        return;
    }
    for (int i = 0; i < comments->comments; ++i) {
        const char* text = comments->user_comments[i];
        const std::size_t length = comments->comment_lengths[i] > 0 ? comments->comment_lengths[i] : 0;
        if (text == nullptr || length < 9) {
            continue;
        }
        std::size_t valueLength = 0;
        if (const char* value = loopValueText(text, length, "LOOPSTART=", valueLength)) {
            m_loopStart = parseLoopValue(value, valueLength);
        } else if (const char* value = loopValueText(text, length, "LOOPLENGTH=", valueLength)) {
            m_loopLength = parseLoopValue(value, valueLength);
        }
    }
}

std::uint32_t OggDecoder::getBytesPerSecond() const { return m_format.samplesPerSec * 2 * m_format.channels; }

void OggDecoder::getLoopRange(std::uint32_t* begin, std::uint32_t* length) const
{
    if (begin) {
        *begin = static_cast<std::uint32_t>(m_loopStart);
    }
    if (length) {
        *length = static_cast<std::uint32_t>(m_loopLength);
    }
}

std::uint32_t OggDecoder::decodeInto(std::uint8_t* buffer, std::uint32_t size)
{
    std::uint32_t placed = 0;
    int holes = 0;
    m_window->clearMissingBuffer();
    // Decoding sets the library up again at every link.
    if (!Sys::hasRoomFor(m_libraryMemory)) {
        NR_THROW(OutOfMemoryException);
    }
    while (placed < size) {
        int bitstream = 0;
        const long got = ov_read(m_file.get(), reinterpret_cast<char*>(buffer + placed),
            static_cast<int>(std::min(PieceSize, size - placed)), 0, 2, 1, &bitstream);
        if (got == OV_HOLE && ++holes <= MaxHolesPerDecode) {
            // A damaged or missing page: vorbisfile goes on after it, and so
            // does the decode, instead of dropping the rest of the sound.
            continue;
        }
        if (got == OV_EREAD && m_window->hadMissingBuffer()) {
            // Not the data's fault: nothing decoded so far is lost, and a
            // later read may find the memory.
            NR_THROW(OutOfMemoryException);
        }
        if (got <= 0) {
            // 0 is the end of the data; any other error ends it early.
            break;
        }
        placed += static_cast<std::uint32_t>(got);
    }
    return placed;
}

void OggDecoder::fillOnMemoryBuffer()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (m_onMemoryPcm || !m_opened || m_onMemoryPcmSize == 0) {
        return;
    }
    std::unique_ptr<std::uint8_t[]> buffer = allocateOnMemoryPcm(m_onMemoryPcmSize);
    m_window->clearSourceGiveOut();
    ov_time_seek(m_file.get(), 0.0);
    // Never more than the size the stream announced, even when a damaged
    // stream decodes to more; what is not decoded stays silent.
    const std::uint32_t placed = decodeInto(buffer.get(), m_onMemoryPcmSize);
    if (placed < m_onMemoryPcmSize && m_window->hadSourceGiveOut()) {
        // Not damaged data but a file cut (or no longer readable) since it
        // was loaded: what it has left is not the sound. Nothing is kept,
        // and the sizes stay those of the data as it was loaded.
        NR_THROW(IOException, NR_T("no audio data could be read at frame %llu of %llu"),
            static_cast<unsigned long long>(placed / m_format.blockAlign),
            static_cast<unsigned long long>(m_onMemoryPcmSize / m_format.blockAlign));
    }
    // A damaged stream may decode to less than its pages say: the sound is
    // what was decoded, and so are its sizes from now on.
    setDecodedSize(placed / m_format.blockAlign * m_format.blockAlign);
    m_onMemoryPcm = std::move(buffer);
}

void OggDecoder::readPcm(std::uint32_t position, void* buffer, std::uint32_t bufferSize,
    std::uint32_t* sourceRead, std::uint32_t* pcmWritten)
{
    if (!m_opened) {
        NR_THROW(InvalidOperationException);
    }
    // The vorbisfile state is shared by every reader of this decoder (an
    // in-memory fill on another thread included).
    Threading::MutexScopedLock lock(m_mutex);
    if (buffer != nullptr && bufferSize != 0) {
        std::memset(buffer, 0, bufferSize);
    }
    std::uint32_t placed = 0;
    bool ended = position >= m_sourceDataSize;
    if (!ended && buffer != nullptr) {
        const ogg_int64_t frame = position / m_format.blockAlign;
        // Consecutive reads continue where the last one stopped; only a
        // jump costs a seek.
        if (ov_pcm_tell(m_file.get()) != frame && ov_pcm_seek(m_file.get(), frame) != 0) {
            ended = true;
        } else {
            // Never past the length the sound has in memory, even where a
            // damaged stream decodes to more.
            const std::uint32_t wanted = std::min<std::uint32_t>(bufferSize, m_sourceDataSize - position);
            placed = decodeInto(static_cast<std::uint8_t*>(buffer), wanted);
            ended = placed == 0 && wanted >= m_format.blockAlign;
        }
    }
    std::uint32_t used = placed;
    if (ended && placed == 0 && position < m_sourceDataSize) {
        // The data ends before its announced size (a damaged stream): the
        // rest counts as read, so that a streaming reader reaches its end,
        // and the sizes are what really decodes.
        used = m_sourceDataSize - position;
        if (!m_onMemoryPcm) {
            setDecodedSize(position / m_format.blockAlign * m_format.blockAlign);
        }
    }
    if (sourceRead) {
        *sourceRead = used;
    }
    if (pcmWritten) {
        *pcmWritten = placed;
    }
}

} // namespace Nerova
