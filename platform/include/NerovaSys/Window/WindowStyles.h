// Window styles, positioning flags, show commands and the frame geometry
// that turns a client rectangle into an outer one.
#pragma once

#include <NerovaSys/Window/WindowTypes.h>

#include <cstdint>

namespace Nerova::Sys {

namespace WindowStyle {
inline constexpr std::uint32_t Overlapped = 0x00000000;
inline constexpr std::uint32_t Popup = 0x80000000;
inline constexpr std::uint32_t Visible = 0x10000000;
inline constexpr std::uint32_t Border = 0x00800000;
inline constexpr std::uint32_t DialogFrame = 0x00400000;
inline constexpr std::uint32_t Caption = Border | DialogFrame; ///< a title bar
inline constexpr std::uint32_t SystemMenu = 0x00080000;
inline constexpr std::uint32_t ThickFrame = 0x00040000; ///< a sizing border
inline constexpr std::uint32_t MinimizeBox = 0x00020000;
inline constexpr std::uint32_t MaximizeBox = 0x00010000;
inline constexpr std::uint32_t OverlappedWindow =
    Overlapped | Caption | SystemMenu | ThickFrame | MinimizeBox | MaximizeBox;
} // namespace WindowStyle

namespace WindowExStyle {
inline constexpr std::uint32_t Left = 0x00000000;
inline constexpr std::uint32_t DialogModalFrame = 0x00000001; ///< a double border
} // namespace WindowExStyle

/// Flags of setWindowPos.
namespace WindowPos {
inline constexpr std::uint32_t NoSize = 0x0001;
inline constexpr std::uint32_t NoMove = 0x0002;
inline constexpr std::uint32_t NoZOrder = 0x0004;
inline constexpr std::uint32_t ShowWindow = 0x0040;
inline constexpr std::uint32_t HideWindow = 0x0080;
} // namespace WindowPos

/// Commands of showWindow.
enum class ShowCommand { Hide = 0, Show = 5 };

/// Position or size of createWindow that lets the layer choose.
inline constexpr std::int32_t UseDefault = INT32_MIN;

/// Size of the fixed virtual desktop the windows live on; there is one
/// screen and it is the primary one.
inline constexpr std::int32_t VirtualScreenWidth = 1920;
inline constexpr std::int32_t VirtualScreenHeight = 1080;

/// Widths of the frame a style puts around the client area, one per side.
struct FrameInsets {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

/// Title bar height and border widths, fixed so geometry is reproducible.
inline constexpr std::int32_t CaptionHeight = 23;
inline constexpr std::int32_t SizingBorderWidth = 8;
inline constexpr std::int32_t FixedBorderWidth = 3;
inline constexpr std::int32_t ModalFrameWidth = 2;

FrameInsets frameInsets(std::uint32_t style, std::uint32_t exStyle);

/// The outer rectangle of a window of this style whose client area is `client`.
Rect adjustWindowRect(const Rect& client, std::uint32_t style, std::uint32_t exStyle);

} // namespace Nerova::Sys
