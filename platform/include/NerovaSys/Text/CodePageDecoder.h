#pragma once
// Narrow text of a code page to UTF-16, one converter handle per object
// (the handles carry state, so a decoder is used by one thread at a time).

#include <NerovaSys/Text/CodePageInfo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Nerova::Sys {

class IconvHandle;

enum class CodePageStatus {
    Ok, // all input consumed (a cut trailing character may be held)
    Invalid, // an ill-formed or unmappable sequence stopped the conversion
    NoRoom, // the destination is full
};

class CodePageDecoder {
public:
    // An unknown code page gives a decoder that is not open.
    explicit CodePageDecoder(int codePage);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    bool isOpen() const { return m_info != nullptr && m_handle != nullptr; }
    const CodePageInfo* info() const { return m_info; }

    // Strict whole conversion: every byte must convert and the result must
    // fit. Returns the units written, or -1 for an ill-formed sequence, a
    // character cut at the end of the input, a full destination or a decoder
    // that is not open. Held bytes are neither used nor changed.
    ptrdiff_t convertStrict(const char* src, size_t length, char16_t* dst, size_t capacity);

    // Lenient whole conversion into a growing buffer: each undecodable byte
    // (and a cut trailing character) becomes the Unicode default character.
    bool convertLenient(const char* src, size_t length, std::u16string& out);

    // Incremental conversion: the bytes held from the previous call come
    // first; a character cut at the end of the input is held for the next
    // call. `consumed` counts input bytes used (held ones included once they
    // convert), `written` the units written. On Invalid or NoRoom the input
    // from `consumed` on is untouched.
    CodePageStatus feed(
        const char* src, size_t length, char16_t* dst, size_t capacity, size_t& consumed, size_t& written);

    size_t heldCount() const { return m_heldCount; }
    void reset();

private:
    const CodePageInfo* m_info;
    std::unique_ptr<IconvHandle> m_handle;
    char m_held[8];
    size_t m_heldCount = 0;
};

} // namespace Nerova::Sys
