// The order in which Euler rotations are applied.
#pragma once

namespace Nerova {

/// Order of the three elementary rotations of an Euler angle set. Hosts pass
/// the value as a plain int; the fixed underlying type keeps any int a valid
/// value, and the operations treat values outside 0–2 as documented there.
enum class RotationOrder : int {
    XYZ = 0, ///< about X, then Y, then Z
    YZX = 1, ///< about Y, then Z, then X
    ZXY = 2, ///< about Z, then X, then Y
};

} // namespace Nerova
