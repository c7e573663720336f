/*
 * Checks that the last error is kept per thread and that error codes turn into text, in narrow and
 * wide characters. Texts come from the window system's own messages or from the C library, and are
 * cut to the buffer while the full length is returned.
 */
#include <NerovaSys/Window/SystemErrors.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace Nerova::Sys {
namespace {

TEST(SystemErrors, LastErrorBelongsToTheThread)
{
    setLastError(SystemError::ClassAlreadyExists);
    std::uint32_t seen = 1;
    // A new thread starts with Success, whatever its creator has set.
    std::thread other([&] { seen = lastError(); });
    other.join();
    EXPECT_EQ(seen, SystemError::Success);
    EXPECT_EQ(lastError(), SystemError::ClassAlreadyExists);
}

TEST(SystemErrors, TextOfACodeInBothWidths)
{
    char narrow[64];
    char16_t wide[64];
    const std::size_t n = formatErrorText(SystemError::ClassAlreadyExists, narrow, sizeof narrow);
    // The size counts characters, not bytes, so the wide buffer passes 64 and not its sizeof.
    const std::size_t w = formatErrorText(SystemError::ClassAlreadyExists, wide, 64);
    EXPECT_STREQ(narrow, "The window class already exists.");
    EXPECT_EQ(n, std::string(narrow).size());
    EXPECT_EQ(std::u16string(wide), u"The window class already exists.");
    EXPECT_EQ(w, n);
    // Codes that are not the window system's are the C library's.
    formatErrorText(ENOENT, narrow, sizeof narrow);
    EXPECT_STREQ(narrow, std::strerror(ENOENT));
    formatErrorText(SystemError::InvalidParameter, narrow, sizeof narrow);
    EXPECT_STREQ(narrow, std::strerror(EINVAL));
}

TEST(SystemErrors, TextIsTruncatedAndTerminated)
{
    char small[8];
    const std::size_t full = formatErrorText(SystemError::ClassHasWindows, small, sizeof small);
    // Eight places hold seven characters and the terminator.
    EXPECT_STREQ(small, "The win");
    EXPECT_EQ(full, std::string("The window class still has open windows.").size());
    // With no buffer the call only measures, giving 40 here; the cast selects the narrow overload.
    EXPECT_EQ(formatErrorText(SystemError::ClassHasWindows, static_cast<char*>(nullptr), 0), full);
}

} // namespace
} // namespace Nerova::Sys
