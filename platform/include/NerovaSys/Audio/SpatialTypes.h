#pragma once

#include <cstdint>

namespace Nerova::Sys {

// Plain records of the 3D calculation. Coordinates are left-handed, as the
// engine's: with the listener facing +z and +y up, +x is to its right.
// Distances are in metres, velocities in metres per second.

struct SpatialVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One point of a distance curve: a distance normalised by the emitter's curve
// distance scaler, and the value there.
struct CurvePoint {
    float distance = 0.0f;
    float value = 0.0f;
};

// A piecewise-linear curve over normalised distance, points in increasing
// distance; before the first point and after the last the end values hold.
struct DistanceCurve {
    const CurvePoint* points = nullptr;
    uint32_t pointCount = 0;
};

// Directional gain of an emitter: full inner values inside the inner angle,
// outer values outside the outer angle, blended in between. Angles are whole
// cone widths in radians.
struct SpatialCone {
    float innerAngle = 0.0f;
    float outerAngle = 0.0f;
    float innerVolume = 0.0f;
    float outerVolume = 1.0f;
    float innerLowPass = 0.0f;
    float outerLowPass = 1.0f;
    float innerReverb = 0.0f;
    float outerReverb = 1.0f;
};

struct SpatialListener {
    SpatialVector front{0.0f, 0.0f, 1.0f}; // need not be normalised
    SpatialVector top{0.0f, 1.0f, 0.0f};
    SpatialVector position;
    SpatialVector velocity;
    const SpatialCone* cone = nullptr; // listeners here are omnidirectional
};

struct SpatialEmitter {
    const SpatialCone* cone = nullptr; // null: omnidirectional
    SpatialVector front{0.0f, 0.0f, 1.0f};
    SpatialVector top{0.0f, 1.0f, 0.0f};
    SpatialVector position;
    SpatialVector velocity;
    // Within this distance the sound spreads around the listener instead of
    // coming from one direction, evenly at the listener and fully directional
    // at the radius.
    float innerRadius = 0.0f;
    // Taken for callers that fill it in, but not used: the spread inside the
    // inner radius follows the distance alone, whatever the angle.
    float innerRadiusAngle = 0.0f;
    uint32_t channelCount = 1;
    // Source channels of a multichannel emitter sit this far from its
    // position, at their azimuths (radians clockwise from its front).
    float channelRadius = 0.0f;
    const float* channelAzimuths = nullptr;
    const DistanceCurve* volumeCurve = nullptr; // null: inverse distance
    const DistanceCurve* lfeCurve = nullptr; // null: as the volume
    const DistanceCurve* lowPassDirectCurve = nullptr; // null: no filtering
    const DistanceCurve* lowPassReverbCurve = nullptr;
    const DistanceCurve* reverbCurve = nullptr; // null: no reverb send
    float curveDistanceScaler = 1.0f;
    float dopplerScaler = 1.0f;
};

// What the calculation asks for (or-ed together).
namespace SpatialFlags {
inline constexpr uint32_t Matrix = 0x1;
inline constexpr uint32_t LowPassDirect = 0x4;
inline constexpr uint32_t LowPassReverb = 0x8;
inline constexpr uint32_t Reverb = 0x10;
inline constexpr uint32_t Doppler = 0x20;
} // namespace SpatialFlags

struct SpatialDspSettings {
    // sourceChannelCount * destinationChannelCount levels, laid out as a
    // voice's output matrix: [d * sourceChannelCount + s].
    float* matrixCoefficients = nullptr;
    uint32_t sourceChannelCount = 1;
    uint32_t destinationChannelCount = 2;
    float lowPassDirectCoefficient = 0.0f;
    float lowPassReverbCoefficient = 0.0f;
    float reverbLevel = 0.0f;
    // Frequency ratio that the movement of emitter and listener gives.
    float dopplerFactor = 1.0f;
    float emitterToListenerAngle = 0.0f;
    float emitterToListenerDistance = 0.0f;
    float emitterVelocityComponent = 0.0f;
    float listenerVelocityComponent = 0.0f;
};

} // namespace Nerova::Sys
