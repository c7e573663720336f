// What fills an area: its only kind here is a solid colour.
#pragma once

#include <Nerova/CoreObject.h>

namespace Nerova {

class Brush : public CoreObject {
public:
    /// The brush kind: 1 for a colour brush.
    virtual int getType() const = 0;
};

} // namespace Nerova
