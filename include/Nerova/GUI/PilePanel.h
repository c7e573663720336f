// A panel that piles its children on top of each other.
#pragma once

#include <Nerova/GUI/Panel.h>

#include <cstdint>

namespace Nerova {

class PilePanel : public Panel {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
