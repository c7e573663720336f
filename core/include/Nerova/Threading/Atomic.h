// A 32-bit signed integer changed only by interlocked operations.
#pragma once

#include <Nerova/Base/NonCopyable.h>

#include <atomic>
#include <cstdint>

namespace Nerova::Threading {

class Atomic : public NonCopyable {
public:
    explicit Atomic(int32_t value = 0) noexcept : m_value(value) { }

    int32_t get() const noexcept { return m_value.load(std::memory_order_acquire); }

    /// Returns the value after the change.
    int32_t increment() noexcept { return m_value.fetch_add(1, std::memory_order_relaxed) + 1; }

    /// Returns the value after the change. Acquire-release, so that whoever
    /// sees the count reach 0 also sees every write made by the other
    /// holders before they let go.
    int32_t decrement() noexcept { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<int32_t> m_value;
};

} // namespace Nerova::Threading
