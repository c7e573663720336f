// Test-only controls of the window layer.
#pragma once

#include <cstdint>

namespace Nerova::Sys {

/// Makes the next createWindow, on any thread, fail with `errorCode` (0
/// cancels a pending failure).
void failNextWindowCreationForTesting(std::uint32_t errorCode);

} // namespace Nerova::Sys
