// The last error, kept per host thread as errno and the system's last error
// are: the code of the last engine exception an export caught on a thread,
// a copy of that exception, and its message as hosts are given it. A thread
// reads its own failure, never one another thread made meanwhile, and the
// message it was given stays valid until that same thread's next failing call
// or until terminate frees every thread's stored copy (the codes stay). A
// thread that ends frees its own.
#pragma once

#include "NRExport.h"

#include <Nerova/Base/Exception.h>

#include <cstddef>

namespace Nerova {

class NRLastError {
public:
    /// Makes `code` and a copy of `e` the calling thread's last error. The
    /// old copy goes first; when the new one cannot be made (no memory) the
    /// thread keeps the code without a copy.
    static void store(NRResult code, const Exception& e) noexcept;

    /// The calling thread's last code: NR_OK until it failed.
    static NRResult getCode() noexcept;
    /// The calling thread's stored copy, or null.
    static const Exception* getError() noexcept;
    /// The stored copy's message as text that decodes strictly, or null.
    static const TChar* getMessage() noexcept;

    /// Frees the stored copies of every thread; their codes stay.
    static void freeAll() noexcept;
    /// How many threads hold a stored copy (for tests).
    static std::size_t getStoredCount() noexcept;
};

} // namespace Nerova
