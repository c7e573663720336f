// A reference-counted stack of values (push and pop at the back).
#pragma once

#include <Nerova/Base/RefObject.h>

#include <utility>
#include <vector>

namespace Nerova {

namespace StackErrors {
/// Pop or top of an empty stack: InvalidOperationException.
[[noreturn]] void throwEmpty(const char* file, int line);
} // namespace StackErrors

template <typename T>
class Stack : public RefObject {
public:
    void push(const T& value) { m_items.push_back(value); }

    /// Removes and returns the top; InvalidOperationException when empty.
    T pop()
    {
        if (m_items.empty()) {
            StackErrors::throwEmpty(__FILE__, __LINE__);
        }
        T value = std::move(m_items.back());
        m_items.pop_back();
        return value;
    }

    /// The top; InvalidOperationException when empty.
    const T& top() const
    {
        if (m_items.empty()) {
            StackErrors::throwEmpty(__FILE__, __LINE__);
        }
        return m_items.back();
    }

    int getCount() const noexcept { return static_cast<int>(m_items.size()); }
    bool isEmpty() const noexcept { return m_items.empty(); }
    void clear() noexcept { m_items.clear(); }

private:
    std::vector<T> m_items;
};

} // namespace Nerova
