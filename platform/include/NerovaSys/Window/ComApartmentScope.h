// Holds one initialisation of the calling thread's apartment for the life of
// a scope, so that an early return or an exception cannot leave it
// unbalanced.
#pragma once

#include <NerovaSys/Window/ComApartment.h>

namespace Nerova::Sys {

class ComApartmentScope {
public:
    ComApartmentScope() : m_result(ComApartment::initialize()) { }
    ~ComApartmentScope()
    {
        if (m_held) ComApartment::uninitialize();
    }
    ComApartmentScope(const ComApartmentScope&) = delete;
    ComApartmentScope& operator=(const ComApartmentScope&) = delete;

    ComApartment::Result result() const { return m_result; }

    /// Hands the initialisation to the caller, who balances it later.
    void release() { m_held = false; }

private:
    ComApartment::Result m_result;
    bool m_held = true;
};

} // namespace Nerova::Sys
