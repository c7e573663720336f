#pragma once

#include <NerovaSys/Audio/AudioResult.h>
#include <NerovaSys/Audio/SpatialTypes.h>

#include <cstdint>

namespace Nerova::Sys {

// The 3D calculation: from a listener and an emitter, the levels of the
// emitter's channels in each speaker of the output and the Doppler factor.
//
// Panning is constant-power between the two speakers around the source's
// direction (front and back alike on stereo); the volume follows the
// emitter's distance curve, so at the end of the curve the source is silent;
// at the listener it is centred. Degenerate input (zero or parallel
// directions, a zero scaler) gives finite results, never NaN. Input that is
// not finite (a vector, a scaler, a radius, a curve point), or from which no
// finite result follows, is refused with InvalidArgument and leaves the
// settings as they were.
class Spatializer {
public:
    static constexpr float DefaultSpeedOfSound = 343.5f;

    // For an output whose speakers are `channelMask` (DeviceDetails bits).
    static AudioResult create(uint32_t channelMask, float speedOfSound, Spatializer& spatializer);

    Spatializer() = default;

    AudioResult calculate(const SpatialListener& listener, const SpatialEmitter& emitter, uint32_t flags,
        SpatialDspSettings& settings) const;

    uint32_t getChannelMask() const { return m_channelMask; }
    uint32_t getSpeakerCount() const { return m_speakerCount; }

private:
    static constexpr uint32_t MaxSpeakers = 8;

    void panDirection(float azimuth, float spread, float gain, float* speakerLevels) const;

    uint32_t m_channelMask = 0;
    uint32_t m_speakerCount = 0;
    float m_speedOfSound = DefaultSpeedOfSound;
    // Azimuth of each output channel (radians, clockwise from front); the
    // low-frequency channel has none.
    float m_azimuths[MaxSpeakers] = {};
    int m_lfeChannel = -1;
    bool m_initialized = false;
};

} // namespace Nerova::Sys
