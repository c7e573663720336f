#pragma once
// UTF-16 to the narrow text of a code page, one converter handle per object
// (the handles carry state, so an encoder is used by one thread at a time).
//
// No best-fit mapping: a character the code page lacks becomes the default
// character. A lone surrogate has no character to map and is treated the same
// way (U+FFFD for UTF-8, which has no default character of its own).

#include <NerovaSys/Text/CodePageDecoder.h>
#include <NerovaSys/Text/CodePageInfo.h>

#include <cstddef>
#include <memory>
#include <string>

namespace Nerova::Sys {

class IconvHandle;

class CodePageEncoder {
public:
    // An unknown code page gives an encoder that is not open.
    explicit CodePageEncoder(int codePage);
    ~CodePageEncoder();
    CodePageEncoder(const CodePageEncoder&) = delete;
    CodePageEncoder& operator=(const CodePageEncoder&) = delete;

    bool isOpen() const { return m_info != nullptr && m_handle != nullptr; }
    const CodePageInfo* info() const { return m_info; }

    // Whole conversion into a fixed destination. `defaultChar` < 0 means the
    // code page's own default character. Returns the bytes written, or -1 when
    // the destination is too small or the encoder is not open. `usedDefault`
    // (may be null) tells whether any substitution was made. A high surrogate
    // at the end of the input is a lone surrogate here.
    ptrdiff_t convert(
        const char16_t* src, size_t length, char* dst, size_t capacity, int defaultChar, bool* usedDefault);

    // Whole conversion into a growing buffer.
    bool convert(const char16_t* src, size_t length, std::string& out, int defaultChar, bool* usedDefault);

    // Incremental conversion: a high surrogate at the end of the input is held
    // for the next call. Substitutions as in convert(); `usedDefault` is set
    // when one was made in this call.
    CodePageStatus feed(const char16_t* src, size_t length, char* dst, size_t capacity, int defaultChar,
        size_t& consumed, size_t& written, bool* usedDefault);

    bool holdsSurrogate() const { return m_held != 0; }
    void reset();

private:
    CodePageStatus run(const char16_t* src, size_t length, char* dst, size_t capacity, int defaultChar,
        size_t& consumed, size_t& written, bool& usedDefault);
    void writeDefault(char*& out, size_t& room, int defaultChar, bool& ok);

    const CodePageInfo* m_info;
    std::unique_ptr<IconvHandle> m_handle;
    char16_t m_held = 0;
};

} // namespace Nerova::Sys
