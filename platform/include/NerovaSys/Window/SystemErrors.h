// The calling thread's last error and the system text of an error code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova::Sys {

/// Error codes set by the window layer (and usable by other platform calls
/// that report through the thread's last error).
namespace SystemError {
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t FileNotFound = 2;
inline constexpr std::uint32_t AccessDenied = 5;
inline constexpr std::uint32_t InvalidHandle = 6;
inline constexpr std::uint32_t NotEnoughMemory = 8;
inline constexpr std::uint32_t InvalidParameter = 87;
inline constexpr std::uint32_t InvalidWindowHandle = 1400;
inline constexpr std::uint32_t InvalidAcceleratorHandle = 1403;
inline constexpr std::uint32_t CannotFindWindowClass = 1407;
inline constexpr std::uint32_t ClassAlreadyExists = 1410;
inline constexpr std::uint32_t ClassDoesNotExist = 1411;
inline constexpr std::uint32_t ClassHasWindows = 1412;
}  // namespace SystemError

/// The calling thread's last error; every failing call of the layer sets it,
/// successful calls leave it as it was.
std::uint32_t lastError();
void setLastError(std::uint32_t code);

/// Writes the system text of `code` into `buffer` (always terminated,
/// truncated to capacity - 1) and returns its full length. Codes the layer
/// does not know get "Unknown error <code>.". Allocates nothing, so an
/// exception constructor may call it. The texts are ASCII, the same in
/// every code page.
std::size_t formatErrorText(std::uint32_t code, char* buffer, std::size_t capacity);
std::size_t formatErrorText(std::uint32_t code, char16_t* buffer, std::size_t capacity);

}  // namespace Nerova::Sys
