/*
 * Works out how a sound placed in space should be heard by a listener: a gain for each pair of
 * source channel and speaker, low-pass and reverb levels, and a Doppler factor. Creation turns a
 * speaker mask into a table of angles, and a calculation is refused until that has succeeded. A
 * calculation checks its input, builds axes for listener and emitter, derives distance and cone
 * gains, then pans each source channel over the table. It changes no member, and the caller's
 * settings are written only at the very end, so a refusal leaves them as they were.
 */
#include <NerovaSys/Audio/Spatializer.h>

#include <NerovaSys/Audio/AudioTestHooks.h>
#include <NerovaSys/Audio/DeviceDetails.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Nerova::Sys {

namespace {

constexpr float Pi = 3.14159265358979f;

SpatialVector operator-(SpatialVector a, SpatialVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SpatialVector operator+(SpatialVector a, SpatialVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SpatialVector operator*(SpatialVector a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(SpatialVector a, SpatialVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(SpatialVector a) { return std::sqrt(dot(a, a)); }
SpatialVector cross(SpatialVector a, SpatialVector b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool finite(SpatialVector a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
// Calculation refuses a curve with a bad point before it reads any, since comparisons with NaN are
// false and evaluate would silently step over such a point.
bool finite(const DistanceCurve* curve)
{
    if (!curve || !curve->points) return true; // no curve: the built-in law
    for (uint32_t i = 0; i < curve->pointCount; ++i)
        if (!std::isfinite(curve->points[i].distance) || !std::isfinite(curve->points[i].value)) return false;
    return true;
}

// An orthonormal frame from a front and a top of any length. With front +z
// and top +y the right is +x: the left-handed frame of the engine.
struct Frame {
    SpatialVector front, top, right;
};

Frame frameOf(SpatialVector front, SpatialVector top)
{
    Frame f;
    const float fl = length(front);
    f.front = fl > FLT_MIN ? front * (1.0f / fl) : SpatialVector{0, 0, 1};
    // Taking away the part of top that lies along the front leaves only the perpendicular part, so
    // a tilted top still gives a true right angle.
    SpatialVector up = top - f.front * dot(top, f.front);
    float ul = length(up);
    if (!(ul > 1e-6f)) {
        // Top missing or along the front: any perpendicular will do.
        const SpatialVector guess =
            std::fabs(f.front.y) < 0.9f ? SpatialVector{0, 1, 0} : SpatialVector{1, 0, 0};
        // The guess is never close to parallel with the front: +y serves only while the front's y
        // is below 0.9, otherwise +x does. What remains is therefore long enough to divide by.
        up = guess - f.front * dot(guess, f.front);
        ul = length(up);
    }
    f.top = up * (1.0f / ul);
    f.right = cross(f.top, f.front);
    return f;
}

float evaluate(const DistanceCurve* curve, float distance, float fallback)
{
    if (!curve || !curve->points || curve->pointCount == 0) return fallback;
    const CurvePoint* p = curve->points;
    const uint32_t n = curve->pointCount;
    if (distance <= p[0].distance) return p[0].value;
    for (uint32_t i = 1; i < n; ++i) {
        if (distance <= p[i].distance) {
            const float span = p[i].distance - p[i - 1].distance;
            const float t = span > 0.0f ? (distance - p[i - 1].distance) / span : 1.0f;
            return p[i - 1].value + (p[i].value - p[i - 1].value) * t;
        }
    }
    return p[n - 1].value;
}

// Where each speaker of the mask stands, clockwise from the front.
float azimuthOf(uint32_t speaker)
{
    switch (speaker) {
    case Speaker::FrontLeft:
        return -Pi / 6;
    case Speaker::FrontRight:
        return Pi / 6;
    case Speaker::FrontCenter:
        return 0.0f;
    case Speaker::BackLeft:
        return -3 * Pi / 4;
    case Speaker::BackRight:
        return 3 * Pi / 4;
    case Speaker::FrontLeftOfCenter:
        return -Pi / 12;
    case Speaker::FrontRightOfCenter:
        return Pi / 12;
    case Speaker::BackCenter:
        return Pi;
    case Speaker::SideLeft:
        return -Pi / 2;
    case Speaker::SideRight:
        return Pi / 2;
    default:
        return 0.0f;
    }
}

// Brings an angle into the range above -Pi up to and including Pi, so its sign tells which way
// round is shorter. The input must be finite, as an infinite angle would never leave the loops.
float wrapAngle(float a)
{
    while (a > Pi) a -= 2 * Pi;
    while (a <= -Pi) a += 2 * Pi;
    return a;
}

} // namespace

AudioResult Spatializer::create(uint32_t channelMask, float speedOfSound, Spatializer& spatializer)
{
    if (AudioResult failure = AudioTestHooks::takeFailure(AudioOperation::CreateSpatializer);
        audioFailed(failure))
        return failure;
    // The speed of sound later divides the Doppler terms, so zero and negative values are refused
    // here.
    if (channelMask == 0 || !std::isfinite(speedOfSound) || speedOfSound < FLT_MIN)
        return AudioStatus::InvalidArgument;
    Spatializer s;
    s.m_channelMask = channelMask;
    s.m_speedOfSound = speedOfSound;
    // Channels are numbered by rising mask bit, counting only the bits that are set. The
    // low-frequency index is taken before the count goes up, so it names that speaker's own
    // channel.
    for (uint32_t bit = 0; bit < 32 && s.m_speakerCount < MaxSpeakers; ++bit) {
        const uint32_t speaker = 1u << bit;
        if (!(channelMask & speaker)) continue;
        if (speaker == Speaker::LowFrequency) s.m_lfeChannel = int(s.m_speakerCount);
        s.m_azimuths[s.m_speakerCount++] = azimuthOf(speaker);
    }
    s.m_initialized = true;
    spatializer = s;
    return AudioStatus::Ok;
}

void Spatializer::panDirection(float azimuth, float spread, float gain, float* levels) const
{
    // Directional powers first, then blended with an even spread for sources
    // inside the inner radius; the total power stays gain squared.
    float power[MaxSpeakers] = {};
    const uint32_t n = m_speakerCount;
    // Speakers that take part in panning. The low-frequency one is left out here and its level is
    // not written; calculate fills it in afterwards.
    const uint32_t directional = n - (m_lfeChannel >= 0 ? 1 : 0);
    if (directional == 1) {
        for (uint32_t i = 0; i < n; ++i)
            if (int(i) != m_lfeChannel) power[i] = 1.0f;
    } else if (n == 2) {
        // Stereo: left and right by the sine of the azimuth, so a source
        // behind pans like its mirror image in front.
        const float p = std::sin(azimuth);
        // At 30 degrees to the right the sine is 0.5, giving powers of 0.25 left and 0.75 right.
        // Indexes 0 and 1 are both directional here, because a pair with a low-frequency channel
        // was handled by the branch above.
        power[0] = (1.0f - p) * 0.5f;
        power[1] = (1.0f + p) * 0.5f;
    } else if (directional > 1) {
        // The two speakers either side of the source, constant power.
        int below = -1, above = -1;
        // Both gaps start wider than any wrapped angle, so the first speaker found on a side is
        // taken.
        float belowGap = 4 * Pi, aboveGap = 4 * Pi;
        for (uint32_t i = 0; i < n; ++i) {
            if (int(i) == m_lfeChannel) continue;
            const float clockwise = wrapAngle(m_azimuths[i] - azimuth);
            if (clockwise >= 0 && clockwise < aboveGap) aboveGap = clockwise, above = int(i);
            if (clockwise <= 0 && -clockwise < belowGap) belowGap = -clockwise, below = int(i);
        }
        // One side can be empty. With speakers only at -30, 0 and 30 degrees and a source at 90,
        // all lie anticlockwise of it, and the nearest, at 30, takes the full power.
        if (below < 0) below = above;
        if (above < 0) above = below;
        // A source exactly at a speaker's angle finds it on both sides with gaps of zero; this
        // branch also keeps the division below from being 0 / 0.
        if (below == above) {
            power[below] = 1.0f;
        } else {
            // The share grows with the distance from the other speaker. For speakers at -30 and 30
            // degrees and a source at 15, t is 45 / 60 = 0.75, so the right one gets about 0.85 of
            // the power and the left about 0.15.
            const float t = belowGap / (belowGap + aboveGap);
            power[below] = std::cos(t * Pi / 2) * std::cos(t * Pi / 2);
            power[above] = std::sin(t * Pi / 2) * std::sin(t * Pi / 2);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (int(i) == m_lfeChannel) continue;
        const float even = directional > 0 ? 1.0f / float(directional) : 0.0f;
        // Both the directional and the even powers add up to one, so any blend of them does too.
        // The square root turns power into the amplitude a mixer multiplies by.
        levels[i] = gain * std::sqrt(spread * power[i] + (1.0f - spread) * even);
    }
}

AudioResult Spatializer::calculate(const SpatialListener& listener, const SpatialEmitter& emitter,
    uint32_t flags, SpatialDspSettings& settings) const
{
    if (!m_initialized) return AudioStatus::InvalidCall;
    if (!finite(listener.position) || !finite(listener.velocity) || !finite(listener.front) ||
        !finite(listener.top) || !finite(emitter.position) || !finite(emitter.velocity) ||
        !finite(emitter.front) || !finite(emitter.top) || !std::isfinite(emitter.curveDistanceScaler) ||
        !std::isfinite(emitter.dopplerScaler) || !std::isfinite(emitter.innerRadius) ||
        !std::isfinite(emitter.channelRadius))
        return AudioStatus::InvalidArgument;
    for (const DistanceCurve* curve : {emitter.volumeCurve, emitter.lfeCurve, emitter.lowPassDirectCurve,
             emitter.lowPassReverbCurve, emitter.reverbCurve})
        if (!finite(curve)) return AudioStatus::InvalidArgument;
    const uint32_t sources = emitter.channelCount;
    if (sources == 0 || sources > MaxSpeakers) return AudioStatus::InvalidArgument;
    // The caller's array must hold a value for each source and speaker pair; its declared counts
    // are compared only when the matrix is asked for.
    if ((flags & SpatialFlags::Matrix) &&
        (!settings.matrixCoefficients || settings.sourceChannelCount != sources ||
            settings.destinationChannelCount != m_speakerCount))
        return AudioStatus::InvalidArgument;

    // Everything is worked out aside and handed over only when it is all
    // usable: a refused calculation leaves the caller's last results alone.
    SpatialDspSettings result = settings;
    float matrix[MaxSpeakers * MaxSpeakers] = {};

    const Frame ear = frameOf(listener.front, listener.top);
    const SpatialVector toEmitter = emitter.position - listener.position;
    const float distance = length(toEmitter);
    // Curves are read in units of the emitter's distance scaler: 20 away with a scaler of 10 reads
    // the curves at 2. The lower bound keeps a zero or negative scaler from dividing.
    const float normalised = distance / std::max(emitter.curveDistanceScaler, FLT_MIN);

    // Directional gain of the emitter towards the listener.
    const Frame source = frameOf(emitter.front, emitter.top);
    float coneAngle = 0.0f;
    float coneVolume = 1.0f, coneLowPass = 1.0f, coneReverb = 1.0f;
    // The minus sign turns the vector round to point from emitter to listener, so zero means the
    // emitter faces the listener. Rounding can push the cosine just past 1, where acos gives NaN,
    // hence the clamp. When both share one place the angle stays zero.
    if (distance > FLT_MIN)
        coneAngle = std::acos(std::clamp(-dot(source.front, toEmitter) / distance, -1.0f, 1.0f));
    if (const SpatialCone* cone = emitter.cone) {
        // Cone angles are full widths, so half of each is compared. With an inner angle of 1 and
        // an outer of 2 radians, 0.75 off the axis lies halfway between the two values. Equal
        // angles never reach the division, as one of the two tests above it always holds.
        auto blend = [&](float inner, float outer) {
            if (coneAngle < cone->innerAngle * 0.5f) return inner;
            if (coneAngle >= cone->outerAngle * 0.5f) return outer;
            const float t =
                (coneAngle - cone->innerAngle * 0.5f) / ((cone->outerAngle - cone->innerAngle) * 0.5f);
            return inner + (outer - inner) * t;
        };
        coneVolume = blend(cone->innerVolume, cone->outerVolume);
        coneLowPass = blend(cone->innerLowPass, cone->outerLowPass);
        coneReverb = blend(cone->innerReverb, cone->outerReverb);
    }

    if (flags & SpatialFlags::Matrix) {
        // Without a volume curve the level is full up to one scaled unit and then falls as one
        // over the distance: 0.5 at 2.
        const float fallback = normalised <= 1.0f ? 1.0f : 1.0f / normalised;
        const float gain = std::max(0.0f, evaluate(emitter.volumeCurve, normalised, fallback)) * coneVolume;
        // Without a curve of its own the low-frequency level follows the cone-shaped gain; with
        // one, the cone has no effect on it.
        const float lfe = std::max(0.0f, evaluate(emitter.lfeCurve, normalised, gain));
        for (uint32_t s = 0; s < sources; ++s) {
            SpatialVector position = emitter.position;
            // Several channels stand on a circle around the emitter, angle zero at its front and
            // Pi / 2 at its right. This moves only their direction and spread: the gain comes from
            // the emitter's centre and is the same for all.
            if (sources > 1) {
                const float a = emitter.channelAzimuths ? emitter.channelAzimuths[s] : 0.0f;
                position = position +
                    (source.front * std::cos(a) + source.right * std::sin(a)) * emitter.channelRadius;
            }
            const SpatialVector v = position - listener.position;
            const float d = length(v);
            // Height above the listener's plane drops out here. Positive angles are to the right,
            // matching the clockwise speaker table.
            const float azimuth = d > FLT_MIN ? std::atan2(dot(v, ear.right), dot(v, ear.front)) : 0.0f;
            // One means fully directional, zero evenly spread. At distance 1 with an inner radius
            // of 4, a quarter of the power is directional.
            const float spread = emitter.innerRadius > FLT_MIN ? std::min(d / emitter.innerRadius, 1.0f)
                                                               : (d > FLT_MIN ? 1.0f : 0.0f);
            float levels[MaxSpeakers] = {};
            panDirection(azimuth, spread, gain, levels);
            if (m_lfeChannel >= 0) levels[m_lfeChannel] = lfe;
            // One row per speaker, one column per source channel, the same layout
            // Voice::defaultMatrix writes: with two sources, speaker 1 and source 0 land at index
            // 2.
            for (uint32_t d2 = 0; d2 < m_speakerCount; ++d2) matrix[d2 * sources + s] = levels[d2];
        }
        for (uint32_t i = 0; i < sources * m_speakerCount; ++i)
            if (!std::isfinite(matrix[i])) return AudioStatus::InvalidArgument;
    }
    // A result whose flag is not set keeps the value the caller passed in.
    if (flags & SpatialFlags::LowPassDirect)
        result.lowPassDirectCoefficient =
            evaluate(emitter.lowPassDirectCurve, normalised, 1.0f) * coneLowPass;
    if (flags & SpatialFlags::LowPassReverb)
        result.lowPassReverbCoefficient =
            evaluate(emitter.lowPassReverbCurve, normalised, 1.0f) * coneLowPass;
    if (flags & SpatialFlags::Reverb)
        result.reverbLevel = evaluate(emitter.reverbCurve, normalised, 0.0f) * coneReverb;

    result.emitterToListenerAngle = coneAngle;
    result.emitterToListenerDistance = distance;
    if (flags & SpatialFlags::Doppler) {
        float factor = 1.0f, emitterSpeed = 0.0f, listenerSpeed = 0.0f;
        if (distance > FLT_MIN && emitter.dopplerScaler > 0.0f) {
            // Speeds along the line from emitter to listener: positive when
            // the emitter moves towards the listener, or the listener away.
            const SpatialVector toListener = (listener.position - emitter.position) * (1.0f / distance);
            // Held just under the speed of sound, so the divisor below stays above zero and the
            // listener's term cannot turn the factor negative.
            const float limit = m_speedOfSound * 0.999f;
            emitterSpeed = std::min(dot(emitter.velocity, toListener) * emitter.dopplerScaler, limit);
            listenerSpeed = std::min(dot(listener.velocity, toListener) * emitter.dopplerScaler, limit);
            // At a sound speed of 343, an emitter approaching at 34.3 gives 343 / 308.7, about
            // 1.11; a listener moving away at that speed gives 0.9.
            factor = (m_speedOfSound - listenerSpeed) / (m_speedOfSound - emitterSpeed);
            if (!std::isfinite(factor) || factor < 0.0f) factor = 1.0f;
        }
        result.dopplerFactor = factor;
        result.emitterVelocityComponent = emitterSpeed;
        result.listenerVelocityComponent = listenerSpeed;
    }
    // Finite inputs can still overflow on the way. Values kept from the caller because their flag
    // was not set are checked as well.
    for (float value : {result.lowPassDirectCoefficient, result.lowPassReverbCoefficient, result.reverbLevel,
             result.emitterToListenerAngle, result.dopplerFactor, result.emitterVelocityComponent,
             result.listenerVelocityComponent})
        if (!std::isfinite(value)) return AudioStatus::InvalidArgument;

    // The caller's array is outside the copied settings, so it must not be touched before the last
    // possible refusal.
    if (flags & SpatialFlags::Matrix)
        std::copy(matrix, matrix + sources * m_speakerCount, settings.matrixCoefficients);
    result.matrixCoefficients = settings.matrixCoefficients;
    settings = result;
    return AudioStatus::Ok;
}

} // namespace Nerova::Sys
