// The base of the conditions under which a style applies setters.
#pragma once

#include <Nerova/CoreObject.h>

#include <cstdint>

namespace Nerova {

class TriggerBase : public CoreObject {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
