// The reference-counted base of every engine object. A new object starts
// with a count of 1, owned by its creator, who calls release when done.
#pragma once

#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Threading/Atomic.h>

#include <cstdint>

namespace Nerova {

class RefObject : public NonCopyable {
public:
    RefObject() noexcept;
    ~RefObject() override;

    /// Interlocked read of the count.
    virtual int32_t getReferenceCount() const;
    /// Interlocked increment; returns the new count.
    virtual int32_t addRef();
    /// Interlocked decrement; returns the new count. At 0 or less the object
    /// deletes itself. Objects that a cache keeps override this to hand
    /// themselves to the cache instead.
    virtual int32_t release();

private:
    Threading::Atomic m_referenceCount;
    // Kept so the object's layout matches what subclasses were written
    // against; nothing reads or changes it.
    Threading::Atomic m_reserved;
};

} // namespace Nerova
