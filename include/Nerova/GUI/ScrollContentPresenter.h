// The content presenter inside a scroll viewer.
#pragma once

#include <Nerova/GUI/ContentPresenter.h>

#include <cstdint>

namespace Nerova {

class ScrollContentPresenter : public ContentPresenter {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
