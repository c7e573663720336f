// Text for the bindings: UTF-8 conversion through the interface's converter,
// and the copy and length functions the C# and HSP bindings call to take a
// string into their own buffers.
#include "NRManager.h"
#include "NRThreadKey.h"

#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Text/EncodingConverter.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Nerova;

namespace {

std::size_t textLength(const NRChar* text) { return std::char_traits<NRChar>::length(text); }

void copyString(const NRChar* text, void* buffer)
{
    if (text && buffer) {
        std::memcpy(buffer, text, textLength(text) * sizeof(NRChar));
    }
}

// The terminated UTF-8 text of a thread's last conversion, valid until its
// next one. One per thread, so a host thread's text is never overwritten by
// another thread's conversion; freed by the thread's key when it ends.
struct ConvertedText {
    char* data;
    std::size_t capacity;
};

void freeConvertedText(void* text)
{
    std::free(static_cast<ConvertedText*>(text)->data);
    std::free(text);
}

NRThreadKey g_convertedText(freeConvertedText);

/// The calling thread's buffer with room for `size` bytes, or null when
/// memory has run out.
char* convertedTextBuffer(std::size_t size) noexcept
{
    auto* text = static_cast<ConvertedText*>(g_convertedText.get());
    if (!text) {
        text = static_cast<ConvertedText*>(std::calloc(1, sizeof(ConvertedText)));
        if (!text || !g_convertedText.set(text)) {
            std::free(text);
            return nullptr;
        }
    }
    if (text->capacity < size) {
        char* grown = static_cast<char*>(std::realloc(text->data, size));
        if (!grown) {
            return nullptr;
        }
        text->data = grown;
        text->capacity = size;
    }
    return text->data;
}

void stringLength(const NRChar* text, int* length)
{
    if (length) {
        *length = text ? static_cast<int>(textLength(text)) : 0;
    }
}

} // namespace

NR_API const char* NRInternal_ConvertToUTF8String(const NRChar* text, int length)
{
    const ExportLock lock;
    EncodingConverter* converter = NRManager::getConverter();
    if (!converter || (!text && length != 0)) {
        return nullptr;
    }
    // Every call converts its own text: what an earlier text left held (a
    // character cut at its end, or the state of a failed conversion) must
    // not join this one, and a character cut at this text's end makes this
    // call fail rather than wait for the next call's text.
    converter->reset();
    try {
        std::size_t units = length < 0 ? textLength(text) : static_cast<std::size_t>(length);
        // The converter's buffer is cut to the bytes produced, with no room
        // promised after them: the terminated text is kept in a buffer of our
        // own.
        const ByteBuffer& bytes = converter->convert(text, units * sizeof(NRChar));
        if (!converter->completed()) {
            return nullptr;
        }
        char* result = convertedTextBuffer(bytes.getSize() + 1);
        if (!result) {
            return nullptr;
        }
        std::memcpy(result, bytes.getConstData(), bytes.getSize());
        result[bytes.getSize()] = '\0';
        return result;
    } catch (...) {
        return nullptr;
    }
}

NR_API void NRCSInternal_GetIntPtrString(const NRChar* text, void* buffer) { copyString(text, buffer); }

NR_API void NRCSInternal_GetIntPtrStringLength(const NRChar* text, int* length)
{
    stringLength(text, length);
}

NR_API void NRHSPInternal_GetIntPtrString(const NRChar* text, void* buffer) { copyString(text, buffer); }

NR_API void NRHSPInternal_GetIntPtrStringLength(const NRChar* text, int* length)
{
    stringLength(text, length);
}
