// The items of a list box.
#pragma once

#include <Nerova/CoreObject.h>

#include <cstdint>

namespace Nerova {

class ListBoxItemList : public CoreObject {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
