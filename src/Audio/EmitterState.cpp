/*
 * Sets up the default emitter, cone and DSP settings for positioning one sound source in 3D. The
 * emitter and the DSP settings point at this object's own cone and arrays and at the shared static
 * curves, so they must not be used after the object is gone, and a copy of them still refers to
 * this object.
 */
#include <Nerova/Audio/EmitterState.h>

#include <algorithm>

namespace Nerova {

namespace {

constexpr Sys::CurvePoint VolumePoints[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
constexpr Sys::CurvePoint LfePoints[] = {{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
// Starts at 0.5, peaks at 1 three quarters of the way out and ends at 0.
constexpr Sys::CurvePoint ReverbPoints[] = {{0.0f, 0.5f}, {0.75f, 1.0f}, {1.0f, 0.0f}};

} // namespace

const Sys::DistanceCurve EmitterState::VolumeCurve{VolumePoints, 2};
const Sys::DistanceCurve EmitterState::LfeCurve{LfePoints, 3};
const Sys::DistanceCurve EmitterState::ReverbCurve{ReverbPoints, 3};

// A count of 0 still allocates one azimuth, and both arrays start zeroed; two channels get 2
// azimuths and 2 * MaxOutputChannels coefficients.
EmitterState::EmitterState(uint32_t channelCount) :
    channelAzimuths(new float[std::max(channelCount, 1u)]()),
    matrixCoefficients(new float[std::max(channelCount, 1u) * MaxOutputChannels]())
{
    // An omnidirectional cone: with both angles 0 every direction lies
    // outside it, where the outer values (all 1) hold.
    cone.innerAngle = 0.0f;
    cone.outerAngle = 0.0f;
    cone.innerVolume = 0.0f;
    cone.outerVolume = 1.0f;
    cone.innerLowPass = 0.0f;
    cone.outerLowPass = 1.0f;
    cone.innerReverb = 0.0f;
    cone.outerReverb = 1.0f;

    emitter.cone = &cone;
    emitter.front = {0.0f, 0.0f, 1.0f};
    emitter.top = {0.0f, 1.0f, 0.0f};
    emitter.position = {};
    emitter.velocity = {};
    emitter.innerRadius = 2.0f;
    emitter.innerRadiusAngle = 0.7853982f;
    emitter.channelCount = channelCount;
    emitter.channelRadius = 1.0f;
    emitter.channelAzimuths = channelAzimuths.get();
    emitter.volumeCurve = &VolumeCurve;
    emitter.lfeCurve = &LfeCurve;
    emitter.lowPassDirectCurve = nullptr;
    emitter.lowPassReverbCurve = nullptr;
    emitter.reverbCurve = &ReverbCurve;
    emitter.curveDistanceScaler = 10.0f;
    emitter.dopplerScaler = 1.0f;

    dspSettings = Sys::SpatialDspSettings{};
    dspSettings.matrixCoefficients = matrixCoefficients.get();
    dspSettings.sourceChannelCount = channelCount;
    // The matrix has room for at most MaxOutputChannels destinations per source channel.
    dspSettings.destinationChannelCount = 0;
    dspSettings.dopplerFactor = 0.0f;
}

EmitterState::~EmitterState() = default;

} // namespace Nerova
