#include <NerovaSys/Base/MemoryRoom.h>

#include <malloc.h>

#include <cstddef>
#include <cstdlib>

namespace Nerova::Sys {

bool hasRoomFor(std::uint64_t bytes) noexcept
{
    // A thread whose heap can neither grow nor get another is handed a
    // mapping of its own for every block, a page for a few bytes: such a
    // library makes thousands of small blocks and would need hundreds of
    // times what it asks for. Large pieces would still be found then.
    constexpr std::size_t SmallBlock = 64;
    constexpr std::size_t Page = 4096;
    void* small = std::malloc(SmallBlock);
    const bool pagePerBlock = small != nullptr && malloc_usable_size(small) >= Page - SmallBlock;
    std::free(small);
    if (small == nullptr || pagePerBlock) {
        return false;
    }

    // In pieces as large as the largest block such a library asks for in
    // one go (a decoding table of a few tens of kilobytes): a heap cut into
    // many small free holes has room for small pieces of the whole but for
    // none of its large blocks. Yet below the size the allocator maps on
    // its own: such a block goes back to the system when freed, where any
    // thread may take it, while a piece of this thread's heap stays there.
    constexpr std::uint64_t LargestPiece = 96 * 1024;
    const auto piece =
        static_cast<std::size_t>(bytes < LargestPiece ? (bytes > 0 ? bytes : 1) : LargestPiece);
    const auto count = static_cast<std::size_t>((bytes + piece - 1) / piece + 1);
    void** pieces = static_cast<void**>(std::calloc(count, sizeof(void*)));
    if (pieces == nullptr) {
        return false;
    }
    bool room = true;
    for (std::size_t i = 0; i < count && room; ++i) {
        pieces[i] = std::malloc(piece);
        room = pieces[i] != nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::free(pieces[i]);
    }
    std::free(pieces);
    return room;
}

} // namespace Nerova::Sys
