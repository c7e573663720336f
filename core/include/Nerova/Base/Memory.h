// Throwing allocation for engine objects: a failed allocation becomes an
// OutOfMemoryException instead of a null pointer or a std::bad_alloc, so
// the C interface can map it like every other engine error.
//
//   Foo* foo = new (Nerova::MemoryFlag::Engine) Foo(args);
//   delete foo;                  // the ordinary delete frees it
#pragma once

#include <cstddef>

namespace Nerova {

/// Tag that selects the engine's allocation operators; every call site
/// passes the same value.
enum class MemoryFlag : int { Engine = 0 };

} // namespace Nerova

/// The runtime's allocation; failure throws OutOfMemoryException.
void* operator new(std::size_t size, Nerova::MemoryFlag flag);
/// The same for arrays.
void* operator new[](std::size_t size, Nerova::MemoryFlag flag);
/// Used by the compiler when a constructor after such an allocation throws.
void operator delete(void* block, Nerova::MemoryFlag flag) noexcept;
void operator delete[](void* block, Nerova::MemoryFlag flag) noexcept;
