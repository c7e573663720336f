// An owning holder of one reference to a RefObject (or anything with
// addRef/release). Constructing from a raw pointer adopts the caller's
// reference unless asked to take a new one; copies take their own.
#pragma once

#include <utility>

namespace Nerova {

/// Empty, non-polymorphic base shared by every RefPtr instantiation.
class RefPtrCore { };

template <typename T>
class RefPtr : public RefPtrCore {
public:
    RefPtr() noexcept = default;

    /// Adopts `ptr` (its count is not changed) unless `addRef` is true.
    explicit RefPtr(T* ptr, bool addRef = false) noexcept : m_ptr(ptr)
    {
        if (m_ptr && addRef) {
            m_ptr->addRef();
        }
    }

    RefPtr(const RefPtr& other) noexcept : m_ptr(other.m_ptr)
    {
        if (m_ptr) {
            m_ptr->addRef();
        }
    }

    RefPtr(RefPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) { }

    template <typename U>
    RefPtr(const RefPtr<U>& other) noexcept : m_ptr(other.get())
    {
        if (m_ptr) {
            m_ptr->addRef();
        }
    }

    virtual ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& other) noexcept
    {
        // Take the new reference first: `other` may hold the last reference
        // to an object that owns this holder.
        reset(other.m_ptr, true);
        return *this;
    }

    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
            if (old) {
                old->release();
            }
        }
        return *this;
    }

    /// Holds `ptr` instead (adopting it unless `addRef`), releasing the
    /// previous object.
    void reset(T* ptr = nullptr, bool addRef = false) noexcept
    {
        if (ptr && addRef) {
            ptr->addRef();
        }
        T* old = std::exchange(m_ptr, ptr);
        if (old) {
            old->release();
        }
    }

    /// Gives up the held reference to the caller without releasing it.
    T* detach() noexcept { return std::exchange(m_ptr, nullptr); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) noexcept { return a.m_ptr == b.m_ptr; }

private:
    T* m_ptr = nullptr;
};

} // namespace Nerova
