// A condition on one property value.
#pragma once

#include <Nerova/GUI/TriggerBase.h>

#include <cstdint>

namespace Nerova {

class Trigger : public TriggerBase {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
