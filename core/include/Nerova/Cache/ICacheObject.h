// The interface of an object a CacheManager can keep: the second base of a
// cacheable class, after its RefObject part. The class holds a
// CacheRegistration and routes all of its counting through it, so that the
// RefObject side and this side share one count:
//
//   class Atlas : public RefObject, public ICacheObject {
//   public:
//       CacheRegistration& getCacheRegistration() override { return m_registration; }
//       int32_t getReferenceCount() const override { return m_registration.getReferenceCount(); }
//       int32_t addRef() override { return m_registration.addRef(); }
//       int32_t release() override { return m_registration.release(*this); }
//   private:
//       CacheRegistration m_registration;
//   };
//
// The object must be allocated with new: whoever deletes it (its last
// release, or the cache when it evicts it) deletes it through this
// interface's virtual destructor.
#pragma once

#include <cstdint>

namespace Nerova {

class CacheRegistration;

class ICacheObject {
public:
    virtual ~ICacheObject() = default;
    virtual CacheRegistration& getCacheRegistration() = 0;
    virtual int32_t addRef() = 0;
    virtual int32_t release() = 0;
};

} // namespace Nerova
