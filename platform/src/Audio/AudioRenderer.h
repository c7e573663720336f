#pragma once

#include <cstdint>

namespace Nerova::Sys {

// What an output pulls its samples from.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // Fills `frames` interleaved float frames of the agreed format.
    virtual void render(float* interleaved, uint32_t frames) = 0;
};

} // namespace Nerova::Sys
