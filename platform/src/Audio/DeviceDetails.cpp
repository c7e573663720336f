/*
 * Turns a channel count into a mask of speaker bits, using fixed layouts for common counts and a
 * fill in order for the rest.
 */
#include <NerovaSys/Audio/DeviceDetails.h>

namespace Nerova::Sys {

uint32_t DeviceDetails::speakerMaskFor(uint32_t channels)
{
    using namespace Speaker;
    switch (channels) {
    case 1:
        return FrontCenter;
    case 2:
        return FrontLeft | FrontRight;
    // Needs its own case: the fallback would pick FrontCenter and LowFrequency instead of the back
    // pair.
    case 4:
        return FrontLeft | FrontRight | BackLeft | BackRight;
    case 6:
        return FrontLeft | FrontRight | FrontCenter | LowFrequency | BackLeft | BackRight;
    case 8:
        return FrontLeft | FrontRight | FrontCenter | LowFrequency | BackLeft | BackRight | SideLeft |
            SideRight;
    default:
        break;
    }
    // Any other count: the first speakers of the 7.1 order, in channel order.
    static constexpr uint32_t order[] = {
        FrontLeft, FrontRight, FrontCenter, LowFrequency, BackLeft, BackRight, SideLeft, SideRight};
    uint32_t mask = 0;
    // Three channels give left, right and centre; 0 gives an empty mask, and 10 the same mask as
    // 8.
    for (uint32_t i = 0; i < channels && i < 8; ++i) mask |= order[i];
    return mask;
}

} // namespace Nerova::Sys
