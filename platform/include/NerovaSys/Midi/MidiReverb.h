#pragma once

#include <cmath>

namespace Nerova::Sys {

// The reverb of a performance's output, described as a room: the level into
// it, the wet mix, the decay time and how much faster high frequencies decay.
struct MidiReverb {
    float inputGainDb = 0.0f; // -96 .. 0
    float mixDb = 0.0f; // -96 .. 0
    float timeMs = 1000.0f; // 0.001 .. 3000
    float highFrequencyRatio = 0.001f; // 0.001 .. 0.999

    bool isValid() const
    {
        auto within = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
        return within(inputGainDb, -96.0f, 0.0f) && within(mixDb, -96.0f, 0.0f) &&
            within(timeMs, 0.001f, 3000.0f) && within(highFrequencyRatio, 0.001f, 0.999f);
    }
};

} // namespace Nerova::Sys
