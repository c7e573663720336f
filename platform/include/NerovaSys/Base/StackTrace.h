// Stack capture: the return addresses of the calling thread's stack.
#pragma once

namespace Nerova::Sys {

/// Writes up to `framesToCapture` return addresses into `frames`, innermost
/// first, after skipping `framesToSkip` of them; the first address is the
/// return address into the caller of this function. Returns the number
/// written. Uses the unwinder's tables only: it takes no lock of ours and
/// allocates nothing, so it may run inside an exception constructor.
int captureStackBackTrace(int framesToSkip, int framesToCapture, void** frames) noexcept;

} // namespace Nerova::Sys
