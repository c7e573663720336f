// The engine's version: 0.1.0.
#pragma once

#include <Nerova/Base/Common.h>

namespace Nerova {

class Version {
public:
    static constexpr int Major = 0;
    static constexpr int Minor = 1;
    static constexpr int Revision = 0;

    static const TChar* getString();
    /// Whether the engine's version is at least the given one.
    static bool isAtLeast(int major, int minor, int revision);
};

} // namespace Nerova
