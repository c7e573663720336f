// The 3D state of one positioned PCM player: where the sound is, how it
// moves, and the records the 3D calculation reads and writes for it.
//
// Every emitter keeps the same settings: facing +z, inner radius 2 m (its
// angle unused by the calculation), channel radius 1 m with every channel
// azimuth 0. So the channels of a multichannel sound do not spread: they
// sound together from one point 1 m along +z from the emitter's position.
#pragma once

#include <Nerova/Math/Vector3.h>

#include <NerovaSys/Audio/SpatialTypes.h>

#include <cstdint>
#include <memory>

namespace Nerova {

struct EmitterState {
    /// Room for this many output channels per source channel in the matrix.
    static constexpr uint32_t MaxOutputChannels = 8;

    explicit EmitterState(uint32_t channelCount);
    ~EmitterState();
    EmitterState(const EmitterState&) = delete;
    EmitterState& operator=(const EmitterState&) = delete;

    /// In engine units; the device scales them to metres.
    Vector3 position;
    Vector3 velocity;
    /// Engine units at which the distance curves end (silence beyond).
    float maxDistance = 0.0f;

    Sys::SpatialEmitter emitter;
    Sys::SpatialCone cone;
    std::unique_ptr<float[]> channelAzimuths;
    Sys::SpatialDspSettings dspSettings;
    /// sourceChannels x MaxOutputChannels levels; the calculation fills
    /// sourceChannels x outputChannels of them.
    std::unique_ptr<float[]> matrixCoefficients;

    /// The distance curves every emitter shares.
    static const Sys::DistanceCurve VolumeCurve;
    static const Sys::DistanceCurve LfeCurve;
    static const Sys::DistanceCurve ReverbCurve;
};

} // namespace Nerova
