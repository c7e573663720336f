// Keyboard accelerator tables. The layer keeps them only as data: messages
// are never translated through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nerova::Sys {

using AcceleratorHandle = void*;

namespace AcceleratorFlags {
inline constexpr std::uint8_t VirtualKey = 0x01; ///< key is a virtual key, not a character
inline constexpr std::uint8_t Shift = 0x04;
inline constexpr std::uint8_t Control = 0x08;
inline constexpr std::uint8_t Alt = 0x10;
} // namespace AcceleratorFlags

struct AcceleratorEntry {
    std::uint8_t flags = 0;
    std::uint16_t key = 0;
    std::uint16_t command = 0;
    friend constexpr bool operator==(const AcceleratorEntry&, const AcceleratorEntry&) = default;
};

/// A table of `count` entries (at least one); null with
/// SystemError::InvalidParameter otherwise.
AcceleratorHandle createAcceleratorTable(const AcceleratorEntry* entries, std::size_t count);
/// False with SystemError::InvalidAcceleratorHandle for an unknown handle.
bool destroyAcceleratorTable(AcceleratorHandle table);
/// Copies up to `capacity` entries and returns the table's entry count (0
/// for an unknown handle); a null `entries` only counts.
std::size_t copyAcceleratorTable(AcceleratorHandle table, AcceleratorEntry* entries, std::size_t capacity);
/// Tables created and not yet destroyed, so that a leak shows.
std::size_t liveAcceleratorTableCount();

} // namespace Nerova::Sys
