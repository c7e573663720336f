// The calling thread's last error and the system text of an error code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova::Sys {

/// Error codes of the thread's last error. General failures use the C
/// library's errno values; the window system's own failures are numbered
/// from 1400, above every errno value, so one code space serves both.
namespace SystemError {
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t NotEnoughMemory = 12; // ENOMEM
inline constexpr std::uint32_t InvalidParameter = 22; // EINVAL
inline constexpr std::uint32_t InvalidWindowHandle = 1400;
inline constexpr std::uint32_t InvalidAcceleratorHandle = 1403;
inline constexpr std::uint32_t CannotFindWindowClass = 1407;
inline constexpr std::uint32_t ClassAlreadyExists = 1410;
inline constexpr std::uint32_t ClassDoesNotExist = 1411;
inline constexpr std::uint32_t ClassHasWindows = 1412;
} // namespace SystemError

/// The calling thread's last error; every failing call of the layer sets it,
/// successful calls leave it as it was.
std::uint32_t lastError();
void setLastError(std::uint32_t code);

/// Writes the system text of `code` into `buffer` (always terminated,
/// truncated to capacity - 1) and returns its full length: the window
/// system's own text for its codes, the C library's text for errno values
/// and for anything else. Allocates nothing, so an exception constructor may
/// call it. The texts are ASCII, the same in every code page.
std::size_t formatErrorText(std::uint32_t code, char* buffer, std::size_t capacity);
std::size_t formatErrorText(std::uint32_t code, char16_t* buffer, std::size_t capacity);

} // namespace Nerova::Sys
