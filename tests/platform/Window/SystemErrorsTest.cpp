#include <NerovaSys/Window/SystemErrors.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace Nerova::Sys {
namespace {

TEST(SystemErrors, LastErrorBelongsToTheThread) {
  setLastError(SystemError::ClassAlreadyExists);
  std::uint32_t seen = 1;
  std::thread other([&] { seen = lastError(); });
  other.join();
  EXPECT_EQ(seen, SystemError::Success);
  EXPECT_EQ(lastError(), SystemError::ClassAlreadyExists);
}

TEST(SystemErrors, TextOfACodeInBothWidths) {
  char narrow[64];
  char16_t wide[64];
  const std::size_t n = formatErrorText(SystemError::ClassAlreadyExists, narrow, sizeof narrow);
  const std::size_t w = formatErrorText(SystemError::ClassAlreadyExists, wide, 64);
  EXPECT_STREQ(narrow, "The window class already exists.");
  EXPECT_EQ(n, std::string(narrow).size());
  EXPECT_EQ(std::u16string(wide), u"The window class already exists.");
  EXPECT_EQ(w, n);
  formatErrorText(123456, narrow, sizeof narrow);
  EXPECT_STREQ(narrow, "Unknown error 123456.");
}

TEST(SystemErrors, TextIsTruncatedAndTerminated) {
  char small[8];
  const std::size_t full = formatErrorText(SystemError::InvalidParameter, small, sizeof small);
  EXPECT_STREQ(small, "The par");
  EXPECT_EQ(full, std::string("The parameter is incorrect.").size());
  EXPECT_EQ(formatErrorText(SystemError::InvalidParameter, static_cast<char*>(nullptr), 0), full);
}

}  // namespace
}  // namespace Nerova::Sys
