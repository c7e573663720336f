// Common definitions shared by every engine header: the build's character
// type and the literal macro that goes with it.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef NEROVA_UNICODE
#error "NEROVA_UNICODE must be defined to 1 (wide flavour) or 0 (narrow flavour)"
#endif

namespace Nerova {

/// The engine's wide character: one UTF-16 code unit in both flavours. The
/// platform's own 32-bit wchar_t is never used for engine text.
using WideChar = char16_t;

#if NEROVA_UNICODE
/// The build's character type: UTF-16 in the wide flavour...
using TChar = char16_t;
#define NR_T(text) u##text
#else
/// ...and a byte of the ANSI code page in the narrow flavour.
using TChar = char;
#define NR_T(text) text
#endif

} // namespace Nerova
