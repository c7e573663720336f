// An array of key and value pairs kept in ascending key order, each key at
// most once. Lookups bisect on the key.
#pragma once

#include <Nerova/Base/Exception.h>

#include <algorithm>
#include <vector>

namespace Nerova {

template <typename TKey, typename TValue>
class SortedArray {
public:
    struct Pair {
        TKey key;
        TValue value;
    };

    /// Adds a pair in key order; a key already present raises
    /// ArgumentException and leaves the array as it was.
    void add(const TKey& key, const TValue& value)
    {
        auto at = lowerBound(key);
        if (at != m_pairs.end() && !(key < at->key)) {
            NR_THROW(ArgumentException);
        }
        m_pairs.insert(at, Pair{key, value});
    }

    /// Removes every pair holding `value`; returns how many there were.
    int removeValue(const TValue& value)
    {
        const auto before = m_pairs.size();
        m_pairs.erase(
            std::remove_if(m_pairs.begin(), m_pairs.end(), [&](const Pair& p) { return p.value == value; }),
            m_pairs.end());
        return static_cast<int>(before - m_pairs.size());
    }

    /// The value of `key`, or null when the key is not present.
    const TValue* find(const TKey& key) const
    {
        auto at = std::lower_bound(
            m_pairs.begin(), m_pairs.end(), key, [](const Pair& p, const TKey& k) { return p.key < k; });
        return (at != m_pairs.end() && !(key < at->key)) ? &at->value : nullptr;
    }

    int getCount() const noexcept { return static_cast<int>(m_pairs.size()); }
    bool isEmpty() const noexcept { return m_pairs.empty(); }
    void clear() noexcept { m_pairs.clear(); }

    /// Pairs in ascending key order.
    typename std::vector<Pair>::const_iterator begin() const noexcept { return m_pairs.begin(); }
    typename std::vector<Pair>::const_iterator end() const noexcept { return m_pairs.end(); }

private:
    typename std::vector<Pair>::iterator lowerBound(const TKey& key)
    {
        return std::lower_bound(
            m_pairs.begin(), m_pairs.end(), key, [](const Pair& p, const TKey& k) { return p.key < k; });
    }

    std::vector<Pair> m_pairs;
};

} // namespace Nerova
