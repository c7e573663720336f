#pragma once

#include <cstdint>

namespace Nerova::Sys {

// Every call into the voice engine answers a 32-bit status in the style of the
// COM result codes the engine's callers carry in their exceptions: zero or
// positive is success, negative is a failure naming its cause.
using AudioResult = int32_t;

namespace AudioStatus {
inline constexpr AudioResult Ok = 0;
inline constexpr AudioResult Failed = int32_t(0x80004005u);
inline constexpr AudioResult OutOfMemory = int32_t(0x8007000Eu);
inline constexpr AudioResult InvalidArgument = int32_t(0x80070057u);
// The call does not fit the object's state (a source voice before its
// mastering voice, a second mastering voice, offline rendering on a device).
inline constexpr AudioResult InvalidCall = int32_t(0x8A310001u);
// No output could be opened, or the 3D calculation is not available.
inline constexpr AudioResult NotAvailable = int32_t(0x8A310002u);
} // namespace AudioStatus

inline constexpr bool audioSucceeded(AudioResult result) { return result >= 0; }
inline constexpr bool audioFailed(AudioResult result) { return result < 0; }

} // namespace Nerova::Sys
