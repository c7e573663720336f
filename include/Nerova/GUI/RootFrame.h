// The content control at the root of a GUI tree.
#pragma once

#include <Nerova/GUI/ContentControl.h>

#include <cstdint>

namespace Nerova {

class RootFrame : public ContentControl {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
