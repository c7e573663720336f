/*
 * Implements an intrusive count: objects start with one reference and delete themselves.
 */
#include <Nerova/Base/RefObject.h>

namespace Nerova {

RefObject::RefObject() noexcept : m_referenceCount(1), m_reserved(0) { }

RefObject::~RefObject() = default;

int32_t RefObject::getReferenceCount() const { return m_referenceCount.get(); }

int32_t RefObject::addRef() { return m_referenceCount.increment(); }

int32_t RefObject::release()
{
    // Kept in a local because the member is gone once delete has run.
    const int32_t count = m_referenceCount.decrement();
    if (count <= 0) {
        delete this;
    }
    return count;
}

} // namespace Nerova
