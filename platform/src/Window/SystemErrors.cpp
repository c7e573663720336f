/*
 * Keeps one last error code per thread and turns codes into text. A stored code stays until the
 * next setLastError on the same thread, so it is worth reading only right after a call has
 * reported failure. Both formatErrorText overloads share one template, which looks in the layer's
 * own table first and asks the C library about other codes.
 */
#include <NerovaSys/Window/SystemErrors.h>

#include <string.h>

namespace Nerova::Sys {

namespace {

thread_local std::uint32_t threadLastError = SystemError::Success;

struct ErrorText {
    std::uint32_t code;
    const char* text;
};

constexpr ErrorText errorTexts[] = {
    {SystemError::InvalidWindowHandle, "The window handle is invalid."},
    {SystemError::InvalidAcceleratorHandle, "The accelerator table handle is invalid."},
    {SystemError::CannotFindWindowClass, "The window class cannot be found."},
    {SystemError::ClassAlreadyExists, "The window class already exists."},
    {SystemError::ClassDoesNotExist, "The window class does not exist."},
    {SystemError::ClassHasWindows, "The window class still has open windows."},
};

// Returns the full text length even when the copy is cut, so a caller can detect truncation or
// pass a null buffer to measure. "The window handle is invalid." with capacity 10 stores 9
// characters and the terminator and returns 29.
template <typename Char>
std::size_t copyText(const char* text, Char* buffer, std::size_t capacity)
{
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    if (buffer != nullptr && capacity > 0) {
        const std::size_t n = length < capacity - 1 ? length : capacity - 1;
        // Going through unsigned char stops sign extension: byte 0xE9 widens to 0x00E9, not
        // 0xFFE9.
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
        buffer[n] = Char{};
    }
    return length;
}

template <typename Char>
std::size_t formatInto(std::uint32_t code, Char* buffer, std::size_t capacity)
{
    for (const ErrorText& e : errorTexts)
        if (e.code == code) return copyText(e.text, buffer, capacity);
    // The GNU form writes into the local buffer or returns a static text;
    // either way nothing is allocated.
    char local[128];
    const char* text = strerror_r(static_cast<int>(code), local, sizeof local);
    return copyText(text, buffer, capacity);
}

} // namespace

std::uint32_t lastError() { return threadLastError; }

void setLastError(std::uint32_t code) { threadLastError = code; }

std::size_t formatErrorText(std::uint32_t code, char* buffer, std::size_t capacity)
{
    return formatInto(code, buffer, capacity);
}

std::size_t formatErrorText(std::uint32_t code, char16_t* buffer, std::size_t capacity)
{
    return formatInto(code, buffer, capacity);
}

} // namespace Nerova::Sys
