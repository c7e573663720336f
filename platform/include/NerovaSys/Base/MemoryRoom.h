// Whether an allocation that cannot be checked would find memory: for the
// libraries below the engine (the Vorbis decoder, the MIDI synthesizer and
// the GLib type system under it) that do not check their allocations, and
// out of memory write through a null pointer or end the process.
#pragma once

#include <cstdint>

namespace Nerova::Sys {

/// True when `bytes` can be allocated now on this thread, in pieces as large
/// as the largest such libraries allocate. The memory is freed again before
/// the answer:
/// it stays with this thread's heap for the library's allocations that
/// follow. Needs no memory itself beyond what it probes.
bool hasRoomFor(std::uint64_t bytes) noexcept;

} // namespace Nerova::Sys
