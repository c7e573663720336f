#include <Nerova/Base/Memory.h>

#include <Nerova/Base/Exception.h>

#include <new>

namespace {

// Allocates through the runtime's own operator so that the ordinary delete
// (through a virtual destructor, say) frees the block.
void* allocateOrThrow(
    std::size_t size, void* (*allocate)(std::size_t, const std::nothrow_t&) noexcept, int line)
{
    void* block = allocate(size, std::nothrow);
    if (!block) {
        Nerova::OutOfMemoryException error;
        error.setSourceLocation(__FILE__, line);
        throw error;
    }
    return block;
}

} // namespace

void* operator new(std::size_t size, Nerova::MemoryFlag)
{
    return allocateOrThrow(size, &::operator new, __LINE__);
}

void* operator new[](std::size_t size, Nerova::MemoryFlag)
{
    return allocateOrThrow(size, &::operator new[], __LINE__);
}

void operator delete(void* block, Nerova::MemoryFlag) noexcept { ::operator delete(block); }

void operator delete[](void* block, Nerova::MemoryFlag) noexcept { ::operator delete[](block); }
