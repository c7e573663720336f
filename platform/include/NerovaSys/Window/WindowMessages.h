// Message numbers, parameter packing and virtual-key codes of the window
// layer. Window procedures decode messages only through these names.
#pragma once

#include <NerovaSys/Window/WindowTypes.h>

#include <cstdint>

namespace Nerova::Sys {

namespace Msg {
inline constexpr std::uint32_t Create = 0x0001; ///< lParam: the creation record
inline constexpr std::uint32_t Destroy = 0x0002;
inline constexpr std::uint32_t Size = 0x0005; ///< wParam: SizeKind; lParam: client width, height
inline constexpr std::uint32_t Activate = 0x0006; ///< low word of wParam: ActivateState
inline constexpr std::uint32_t Close = 0x0010;
inline constexpr std::uint32_t Quit = 0x0012; ///< wParam: the exit code
inline constexpr std::uint32_t NcMouseMove = 0x00A0; ///< wParam: HitTest; lParam: screen x, y
inline constexpr std::uint32_t KeyDown = 0x0100; ///< wParam: virtual key
inline constexpr std::uint32_t KeyUp = 0x0101;
inline constexpr std::uint32_t Char = 0x0102; ///< wParam: character code
inline constexpr std::uint32_t SysKeyDown = 0x0104; ///< a key pressed with Alt held
inline constexpr std::uint32_t SysKeyUp = 0x0105;
inline constexpr std::uint32_t SysChar = 0x0106;
inline constexpr std::uint32_t MouseMove = 0x0200; ///< wParam: MouseKeys; lParam: client x, y
inline constexpr std::uint32_t LeftButtonDown = 0x0201;
inline constexpr std::uint32_t LeftButtonUp = 0x0202;
inline constexpr std::uint32_t RightButtonDown = 0x0204;
inline constexpr std::uint32_t RightButtonUp = 0x0205;
inline constexpr std::uint32_t MiddleButtonDown = 0x0207;
inline constexpr std::uint32_t MiddleButtonUp = 0x0208;
/// Low word of wParam: MouseKeys; high word: signed delta in WheelDelta
/// units; lParam: the screen position.
inline constexpr std::uint32_t MouseWheel = 0x020A;
/// First number free for a program's own messages.
inline constexpr std::uint32_t User = 0x0400;
} // namespace Msg

/// One notch of the mouse wheel.
inline constexpr int WheelDelta = 120;

/// wParam of Msg::Size.
enum SizeKind : std::uint32_t { SizeRestored = 0, SizeMinimized = 1, SizeMaximized = 2 };

/// Low word of wParam of Msg::Activate.
enum ActivateState : std::uint32_t { Inactive = 0, Active = 1, ClickActive = 2 };

/// wParam of Msg::NcMouseMove: the part of the window under the cursor.
enum HitTest : std::uint32_t { HitNowhere = 0, HitClient = 1, HitCaption = 2, HitBorder = 18 };

/// Buttons and modifiers held during a mouse message (wParam low word).
namespace MouseKeys {
inline constexpr std::uint32_t Left = 0x0001;
inline constexpr std::uint32_t Right = 0x0002;
inline constexpr std::uint32_t Shift = 0x0004;
inline constexpr std::uint32_t Control = 0x0008;
inline constexpr std::uint32_t Middle = 0x0010;
} // namespace MouseKeys

/// Virtual-key codes carried by key messages and asked of keyState.
namespace VirtualKey {
inline constexpr int Back = 0x08;
inline constexpr int Tab = 0x09;
inline constexpr int Return = 0x0D;
inline constexpr int Shift = 0x10; ///< either Shift key
inline constexpr int Control = 0x11; ///< either Control key
inline constexpr int Alt = 0x12; ///< either Alt key
inline constexpr int Escape = 0x1B;
inline constexpr int Space = 0x20;
inline constexpr int PageUp = 0x21;
inline constexpr int PageDown = 0x22;
inline constexpr int End = 0x23;
inline constexpr int Home = 0x24;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int Insert = 0x2D;
inline constexpr int Delete = 0x2E;
inline constexpr int Digit0 = 0x30; ///< to Digit0 + 9
inline constexpr int A = 0x41; ///< to A + 25
inline constexpr int F1 = 0x70; ///< to F1 + 11
inline constexpr int LeftShift = 0xA0;
inline constexpr int RightShift = 0xA1;
inline constexpr int LeftControl = 0xA2;
inline constexpr int RightControl = 0xA3;
inline constexpr int LeftAlt = 0xA4;
inline constexpr int RightAlt = 0xA5;
inline constexpr int Oem1 = 0xBA; ///< ';' on US layouts
inline constexpr int OemPlus = 0xBB;
inline constexpr int OemComma = 0xBC;
inline constexpr int OemMinus = 0xBD;
inline constexpr int OemPeriod = 0xBE;
inline constexpr int Oem2 = 0xBF; ///< '/'
inline constexpr int Oem4 = 0xDB; ///< '['
inline constexpr int Oem5 = 0xDC; ///< '\'
inline constexpr int Oem6 = 0xDD; ///< ']'
inline constexpr int Oem7 = 0xDE; ///< quote
inline constexpr int Oem102 = 0xE2; ///< the extra key of 102-key keyboards
} // namespace VirtualKey

// Parameter packing: two 16-bit words in one parameter, low word first.

constexpr std::uint16_t lowWord(std::uintptr_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
constexpr std::uint16_t highWord(std::uintptr_t value)
{
    return static_cast<std::uint16_t>((value >> 16) & 0xFFFF);
}
constexpr std::uint16_t lowWord(LParam value) { return lowWord(static_cast<std::uintptr_t>(value)); }
constexpr std::uint16_t highWord(LParam value) { return highWord(static_cast<std::uintptr_t>(value)); }

/// The words of a parameter read as signed coordinates or deltas.
constexpr std::int16_t signedLowWord(std::uintptr_t value)
{
    return static_cast<std::int16_t>(lowWord(value));
}
constexpr std::int16_t signedHighWord(std::uintptr_t value)
{
    return static_cast<std::int16_t>(highWord(value));
}
constexpr std::int16_t signedLowWord(LParam value) { return static_cast<std::int16_t>(lowWord(value)); }
constexpr std::int16_t signedHighWord(LParam value) { return static_cast<std::int16_t>(highWord(value)); }

/// Two words as a wParam; negative values keep their 16-bit pattern.
constexpr WParam packWParam(int low, int high)
{
    return (static_cast<WParam>(static_cast<std::uint16_t>(high)) << 16) | static_cast<std::uint16_t>(low);
}
/// Two words as an lParam (a position x, y or a size width, height).
constexpr LParam packLParam(int low, int high) { return static_cast<LParam>(packWParam(low, high)); }

} // namespace Nerova::Sys
