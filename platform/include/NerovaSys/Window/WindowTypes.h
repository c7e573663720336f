// Plain types of the in-process window layer: handles, rectangles, the
// message record and the window procedure. Text in this layer is UTF-16.
#pragma once

#include <cstdint>

namespace Nerova::Sys {

/// Opaque window handle. A handle that names no window of this layer is a
/// host window: the queries answer for it as for a window of size 0x0 at the
/// screen origin.
using WindowHandle = void*;
/// Opaque module, icon and cursor tokens.
using ModuleHandle = const void*;
using IconHandle = const void*;
using CursorHandle = const void*;

/// The two message parameters and the result of a window procedure.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using MessageResult = std::intptr_t;

/// The window procedure of a window class.
using WindowProc = MessageResult (*)(
    WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// A rectangle; right and bottom are exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

/// A message as it sits in a thread's queue.
struct Message {
    WindowHandle window = nullptr; ///< null for a message to the thread itself
    std::uint32_t id = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

} // namespace Nerova::Sys
