/*
 * Converts text between encodings through UTF-16: a Decoder turns source bytes into UTF-16 units
 * and an Encoder turns those into target bytes. The convert overloads that take encodings create
 * temporary coders, pass them to the overloads that take coders, and then require that neither
 * still holds part of a character. One path decodes the whole input into an intermediate buffer
 * and returns a new buffer; the other works piece by piece into the caller's memory, with coders
 * that carry split characters across pieces. The getters hand out shared encoding objects that are
 * never destroyed.
 */
#include <Nerova/Text/Encoding.h>

#include "ChunkedConversion.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Text/UTF16Encoding.h>
#include <Nerova/Text/UTF32Encoding.h>
#include <Nerova/Text/UTF8Encoding.h>
#include <Nerova/Text/Win32CodePageEncoding.h>
#include <NerovaSys/Text/CodePage.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace Nerova {

namespace {

// Releases a coder on every way out of a conversion.
template <typename T>
struct CoderHolder {
    T* coder;
    explicit CoderHolder(T* c) : coder(c) { }
    ~CoderHolder()
    {
        if (coder) coder->release();
    }
    CoderHolder(const CoderHolder&) = delete;
    CoderHolder& operator=(const CoderHolder&) = delete;
};

bool usedDefault(const Decoder* decoder, const Encoder* encoder)
{
    return decoder->getUsedDefaultCharCount() > 0 || encoder->getUsedDefaultCharCount() > 0;
}

// Temporary coders end with the call: whatever they still hold would be lost.
void checkCompleted(const Decoder* decoder, const Encoder* encoder)
{
    if (!decoder->completed() || !encoder->completed()) NR_THROW(EncodingException);
}

// The code-page objects of the ANSI code page, one per code page a test has
// switched to. None is ever destroyed, so a pointer handed out stays valid.
class SystemEncodings {
public:
    // The common case takes no lock: the entry used last is compared with the ANSI code page in
    // force now. Otherwise the list is searched under the mutex and a missing entry is added, so
    // switching away and back yields the same object.
    Encoding* get()
    {
        const int codePage = Sys::ansiCodePage();
        const Entry* current = m_current.load(std::memory_order_acquire);
        if (current != nullptr && current->codePage == codePage) return current->encoding;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry* entry : m_entries) {
            if (entry->codePage == codePage) {
                // The release store pairs with the acquire load above, so a thread that sees the
                // pointer without the lock also sees the fields behind it.
                m_current.store(entry, std::memory_order_release);
                return entry->encoding;
            }
        }
        // An unknown code page throws here and leaves nothing behind, so the
        // next call tries again.
        auto* encoding = new Win32CodePageEncoding(Sys::kCodePageThreadAnsi);
        // The key is the code page that the new object reports, not the value read at the top.
        const Entry* entry = new Entry{encoding->getCodePage(), encoding};
        m_entries.push_back(entry);
        m_current.store(entry, std::memory_order_release);
        return encoding;
    }

private:
    struct Entry {
        int codePage;
        Encoding* encoding;
    };

    std::mutex m_mutex;
    std::vector<const Entry*> m_entries;
    std::atomic<const Entry*> m_current{nullptr};
};

} // namespace

Encoding* Encoding::getSystemMultiByteEncoding()
{
    // Because only a pointer is static, no destructor runs at exit and the object stays usable
    // then. C++ makes the first initialisation thread-safe.
    static SystemEncodings* encodings = new SystemEncodings;
    return encodings->get();
}

Encoding* Encoding::getTCharEncoding()
{
#if NEROVA_UNICODE
    return getWideCharEncoding();
#else
    return getSystemMultiByteEncoding();
#endif
}

Encoding* Encoding::getWideCharEncoding()
{
    static Encoding* encoding = new UTF16Encoding(false, false);
    return encoding;
}

Encoding* Encoding::getUTF16Encoding()
{
    static Encoding* encoding = new UTF16Encoding(false, false);
    return encoding;
}

Encoding* Encoding::getUTF32Encoding()
{
    static Encoding* encoding = new UTF32Encoding(false, false);
    return encoding;
}

Encoding* Encoding::getUTF8Encoding()
{
    static Encoding* encoding = new UTF8Encoding(false);
    return encoding;
}

// Gives an upper estimate: as many characters as the smallest source size allows, plus one, each
// at the largest target size. With a source minimum of 2 and a target maximum of 4, 10 bytes give
// (10 / 2 + 1) * 4 = 24. The extra one leaves room for a character begun in an earlier call.
size_t Encoding::getConversionRequiredByteCount(
    const Encoding* source, const Encoding* target, size_t byteCount)
{
    if (source == nullptr) NR_THROW(ArgumentException);
    if (target == nullptr) NR_THROW(ArgumentException);
    const size_t min = static_cast<size_t>(source->getMinByteCount());
    const size_t max = static_cast<size_t>(target->getMaxByteCount());
    return (byteCount / min + 1) * max;
}

ByteBuffer Encoding::convert(const void* bytes, size_t byteCount, const Encoding* source,
    const Encoding* target, const EncodingConversionOptions& options, EncodingConversionResult* result)
{
    if (source == nullptr || target == nullptr) NR_THROW(ArgumentException);
    CoderHolder<Decoder> decoder(source->createDecoder());
    CoderHolder<Encoder> encoder(target->createEncoder());
    ByteBuffer converted = convert(bytes, byteCount, decoder.coder, encoder.coder, options, result);
    checkCompleted(decoder.coder, encoder.coder);
    return converted;
}

ByteBuffer Encoding::convert(const void* bytes, size_t byteCount, Decoder* decoder, Encoder* encoder,
    const EncodingConversionOptions& options, EncodingConversionResult* result)
{
    if (bytes == nullptr) NR_THROW(ArgumentException);
    if (decoder == nullptr) NR_THROW(ArgumentException);
    if (encoder == nullptr) NR_THROW(ArgumentException);

    TextDetail::checkConversionSize(byteCount, __FILE__, __LINE__);
    // c bounds the number of characters, with one to spare. A minimum of 1 and 10 bytes give c =
    // 11: the intermediate buffer gets 11 * 4 + 2 = 46 bytes and the decoder may write 2 * 11 = 22
    // units, enough for a surrogate pair per character.
    size_t c = byteCount / static_cast<size_t>(decoder->getMinByteCount()) + 1;
    if (options.NullTerminated) ++c;
    const size_t encoderMax = static_cast<size_t>(encoder->getMaxByteCount());
    TextDetail::checkConversionSize(c * 4 + 2, __FILE__, __LINE__);
    TextDetail::checkConversionSize((c + 1) * encoderMax, __FILE__, __LINE__);

    ByteBuffer intermediate(c * 4 + 2);
    size_t decodedBytes = 0;
    size_t decodedChars = 0;
    decoder->convertToUTF16(bytes, byteCount, reinterpret_cast<WideChar*>(intermediate.getData()), 2 * c,
        &decodedBytes, &decodedChars);

    ByteBuffer converted((c + 1) * encoderMax);
    size_t encodedBytes = 0;
    size_t encodedChars = 0;
    encoder->convertFromUTF16(reinterpret_cast<const WideChar*>(intermediate.getConstData()),
        decodedBytes / 2, converted.getData(), converted.getSize(), &encodedBytes, &encodedChars);

    if (options.NullTerminated) {
        // The terminator is as wide as the smallest unit of the target, for example two zero bytes
        // when that is 2. The extra c taken above gives it room, and BytesUsed includes it while
        // CharsUsed does not.
        const size_t terminator = static_cast<size_t>(encoder->getMinByteCount());
        uint8_t* data = converted.getData();
        for (size_t i = 0; i < terminator; ++i) data[encodedBytes + i] = 0;
        encodedBytes += terminator;
    }
    if (result != nullptr) {
        result->BytesUsed = static_cast<int32_t>(encodedBytes);
        result->CharsUsed = static_cast<int32_t>(encodedChars);
        result->UsedDefaultChar = usedDefault(decoder, encoder);
    }
    converted.resize(encodedBytes, true);
    return converted;
}

void Encoding::convert(const void* bytes, size_t byteCount, const Encoding* source, void* dst, size_t dstSize,
    const Encoding* target, EncodingConversionResult* result)
{
    if (source == nullptr || target == nullptr) NR_THROW(ArgumentException);
    CoderHolder<Decoder> decoder(source->createDecoder());
    CoderHolder<Encoder> encoder(target->createEncoder());
    convert(bytes, byteCount, decoder.coder, dst, dstSize, encoder.coder, result);
    checkCompleted(decoder.coder, encoder.coder);
}

void Encoding::convert(const void* bytes, size_t byteCount, Decoder* decoder, void* dst, size_t dstSize,
    Encoder* encoder, EncodingConversionResult* result)
{
    Verify(decoder != nullptr, __FILE__, __LINE__);
    // Pieces may end inside a character, so both coders must be able to keep the unfinished part
    // until the next piece.
    Verify(decoder->canRemain(), __FILE__, __LINE__);
    Verify(encoder != nullptr, __FILE__, __LINE__);
    Verify(encoder->canRemain(), __FILE__, __LINE__);
    TextDetail::convertInChunks(bytes, byteCount, decoder, dst, dstSize, encoder, result);
}

namespace TextDetail {

// The caller passes its own file and line so that the exception names the place of the check
// rather than this helper.
void checkConversionSize(size_t size, const char* file, int line)
{
    if (size > Encoding::MaxConversionBytes) {
        ArgumentException e;
        e.setSourceLocation(file, line);
        throw e;
    }
}

void convertInChunks(const void* bytes, size_t byteCount, Decoder* decoder, void* dst, size_t dstSize,
    Encoder* encoder, EncodingConversionResult* result)
{
    checkConversionSize(byteCount, __FILE__, __LINE__);
    checkConversionSize(dstSize, __FILE__, __LINE__);
    const auto* src = static_cast<const uint8_t*>(bytes);
    auto* out = static_cast<uint8_t*>(dst);
    size_t totalBytes = 0;
    size_t totalChars = 0;
    size_t consumed = 0;
    WideChar area[ChunkUnits];
    while (consumed < byteCount) {
        const size_t chunk = byteCount - consumed < ChunkBytes ? byteCount - consumed : ChunkBytes;
        size_t decodedBytes = 0;
        size_t decodedChars = 0;
        decoder->convertToUTF16(src + consumed, chunk, area, ChunkUnits, &decodedBytes, &decodedChars);
        size_t encodedBytes = 0;
        size_t encodedChars = 0;
        // The encoder gets only the space still free. What a coder still holds after the last
        // piece is not reported here; the overload that takes encodings checks for it afterwards.
        encoder->convertFromUTF16(
            area, decodedBytes / 2, out + totalBytes, dstSize - totalBytes, &encodedBytes, &encodedChars);
        totalBytes += encodedBytes;
        totalChars += encodedChars;
        consumed += chunk;
    }
    if (result != nullptr) {
        result->BytesUsed = static_cast<int32_t>(totalBytes);
        result->CharsUsed = static_cast<int32_t>(totalChars);
        result->UsedDefaultChar = usedDefault(decoder, encoder);
    }
}

} // namespace TextDetail
} // namespace Nerova
