/*
 * Checks a 3D sound calculation, first by the numbers it returns and then by measuring rendered
 * audio. gameEmitter builds the emitter the cases share, pointing into constants at namespace
 * scope; calculate runs it through a stereo Spatializer and hands back both levels and the Doppler
 * factor. Other tests drive a Spatializer directly, for refused input, several source channels or
 * more speakers. render3D carries the results on to a real voice in an offline engine, setting its
 * matrix and frequency ratio before it starts.
 */
#include "support/AudioProbe.h"
#include "AudioTestRig.h"

#include <NerovaSys/Audio/AudioTestHooks.h>
#include <NerovaSys/Audio/Spatializer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Nerova::Sys;
using namespace AudioTestRig;

namespace {

// The emitter a 3D sound of the engine uses: curves over the max distance,
// inner radius 2, omnidirectional cone.
const CurvePoint volumePoints[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
// Distances are fractions of the emitter's curveDistanceScaler, and values between two points are
// interpolated. At 10 of 100 the fraction is 0.1, so this curve gives 1 - 0.1 / 0.25 = 0.6, which
// the surround test expects.
const CurvePoint lfePoints[] = {{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
const CurvePoint reverbPoints[] = {{0.0f, 0.5f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
// The second member is the number of points and has to match the array it stands beside.
const DistanceCurve volumeCurve{volumePoints, 2};
const DistanceCurve lfeCurve{lfePoints, 3};
const DistanceCurve reverbCurve{reverbPoints, 3};
const SpatialCone omni{};

// The emitter returned holds pointers, not copies: cone, curves and azimuths all live in static
// storage, so it stays usable after the call and can be copied freely.
SpatialEmitter gameEmitter(SpatialVector position, uint32_t channels = 1, float maxDistance = 100.0f)
{
    // Static because the emitter keeps the pointer after this function returns. Eight zeros cover
    // emitters of up to eight channels.
    static const float azimuths[8] = {};
    SpatialEmitter e;
    e.cone = &omni;
    e.position = position;
    e.innerRadius = 2.0f;
    e.innerRadiusAngle = 0.7853982f;
    e.channelCount = channels;
    e.channelRadius = 1.0f;
    e.channelAzimuths = azimuths;
    e.volumeCurve = &volumeCurve;
    e.lfeCurve = &lfeCurve;
    e.reverbCurve = &reverbCurve;
    e.curveDistanceScaler = maxDistance;
    return e;
}

struct Result {
    float left, right, doppler;
};

// Runs one mono emitter through a fresh stereo spatializer, so no case can depend on an earlier
// one.
Result calculate(const SpatialListener& listener, const SpatialEmitter& emitter)
{
    Spatializer s;
    EXPECT_EQ(Spatializer::create(0x3, Spatializer::DefaultSpeedOfSound, s), AudioStatus::Ok);
    // No expected level is negative, so a coefficient the calculation failed to write shows up as
    // -1.
    float matrix[2] = {-1, -1};
    SpatialDspSettings dsp;
    dsp.matrixCoefficients = matrix;
    dsp.sourceChannelCount = 1;
    dsp.destinationChannelCount = 2;
    EXPECT_EQ(s.calculate(listener, emitter, 0x3D, dsp), AudioStatus::Ok);
    return {matrix[0], matrix[1], dsp.dopplerFactor};
}

TEST(Spatializer, PansAndAttenuatesAsAListenerHearsIt)
{
    // The level is 1 - distance / 100, shared between the speakers at constant power. Ten units
    // ahead gives 0.9 * 0.7071 = 0.6364 on each side. One unit to the right lies halfway into the
    // inner radius of 2, so the pan is halfway too: the powers are 0.25 and 0.75, and 0.99 times
    // their roots is 0.4950 and 0.8574.
    const struct {
        const char* name;
        SpatialVector position;
        float left, right;
    } cases[] = {
        {"right", {10, 0, 0}, 0.0f, 0.9f},
        {"left", {-10, 0, 0}, 0.9f, 0.0f},
        {"ahead", {0, 0, 10}, 0.6364f, 0.6364f},
        {"behind", {0, 0, -10}, 0.6364f, 0.6364f},
        {"above", {0, 10, 0}, 0.6364f, 0.6364f},
        {"at the listener", {0, 0, 0}, 0.7071f, 0.7071f},
        {"right, inside the inner radius", {1, 0, 0}, 0.4950f, 0.8574f},
        {"half the max distance ahead", {0, 0, 50}, 0.3536f, 0.3536f},
        {"at the max distance", {100, 0, 0}, 0.0f, 0.0f},
        {"beyond the max distance", {0, 0, 250}, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const Result r = calculate(SpatialListener{}, gameEmitter(c.position));
        EXPECT_NEAR(r.left, c.left, 1e-3f) << c.name;
        EXPECT_NEAR(r.right, c.right, 1e-3f) << c.name;
        // Neither side moves here, so the factor is compared exactly.
        EXPECT_EQ(r.doppler, 1.0f) << c.name;
    }
}

TEST(Spatializer, FollowsTheListenersOrientation)
{
    // Facing +x, a source at +x is ahead and one at +z is on the left;
    // turned upside down, right and left swap.
    SpatialListener facingX;
    facingX.front = {3, 0, 0}; // any length
    // Dead ahead means equal levels, whatever they are; the length of 3 in front must not matter.
    EXPECT_NEAR(calculate(facingX, gameEmitter({10, 0, 0})).left,
        calculate(facingX, gameEmitter({10, 0, 0})).right, 1e-5f);
    const Result leftOfX = calculate(facingX, gameEmitter({0, 0, 10}));
    EXPECT_GT(leftOfX.left, 0.85f);
    EXPECT_LT(leftOfX.right, 0.05f);
    SpatialListener upsideDown;
    // With front unchanged and top reversed, the listener's right-hand side now points along -x,
    // so a source at +x is heard on the left.
    upsideDown.top = {0, -1, 0};
    const Result r = calculate(upsideDown, gameEmitter({10, 0, 0}));
    EXPECT_GT(r.left, 0.85f);
    // A moved listener hears relative to where it stands.
    SpatialListener moved;
    // The source at x = 10 is now ten units to the listener's left, although its own coordinate is
    // positive.
    moved.position = {20, 0, 0};
    const Result fromMoved = calculate(moved, gameEmitter({10, 0, 0}));
    EXPECT_GT(fromMoved.left, 0.8f);
}

TEST(Spatializer, DopplerFollowsTheMovementAlongTheLine)
{
    // The source stands at z = 30, so motion along z changes the pitch and motion along x or y
    // does not. The factor is (343.5 + listener speed towards the source) / (343.5 - emitter speed
    // towards the listener): a listener at 34.35 gives 377.85 / 343.5 = 1.1, an emitter at the
    // same speed 343.5 / 309.15 = 1.111.
    const struct {
        const char* name;
        SpatialVector emitterVelocity, listenerVelocity;
        float factor;
    } cases[] = {
        {"still", {}, {}, 1.0f},
        {"emitter approaching", {0, 0, -34.35f}, {}, 343.5f / (343.5f - 34.35f)},
        {"emitter receding", {0, 0, 34.35f}, {}, 343.5f / (343.5f + 34.35f)},
        {"listener approaching", {}, {0, 0, 34.35f}, 1.1f},
        {"listener receding", {}, {0, 0, -34.35f}, 0.9f},
        {"crossing sideways", {30, 0, 0}, {0, 10, 0}, 1.0f},
    };
    for (const auto& c : cases) {
        SpatialListener l;
        l.velocity = c.listenerVelocity;
        SpatialEmitter e = gameEmitter({0, 0, 30});
        e.velocity = c.emitterVelocity;
        EXPECT_NEAR(calculate(l, e).doppler, c.factor, 1e-4f) << c.name;
    }
}

// Separates input that is merely degenerate, which must still give finite results, from input that
// is refused: a NaN position, or a matrix size that does not fit the speakers.
TEST(Spatializer, DegenerateInputStaysFinite)
{
    SpatialListener l;
    l.front = {0, 0, 0};
    l.top = {0, 0, 0};
    SpatialEmitter e = gameEmitter({3, 4, 5});
    // The distance here is about 7.07, and dividing it by a zero scaler would give infinity.
    e.curveDistanceScaler = 0.0f;
    e.velocity = {0, 0, -1e9f}; // faster than sound
    const Result r = calculate(l, e);
    for (float v : {r.left, r.right, r.doppler}) EXPECT_TRUE(std::isfinite(v));
    // Parallel front and top.
    l.front = {0, 1, 0};
    // Parallel vectors have a zero cross product, so no sideways axis can be derived from them.
    l.top = {0, 2, 0};
    const Result p = calculate(l, gameEmitter({5, 0, 0}));
    EXPECT_TRUE(std::isfinite(p.left) && std::isfinite(p.right));

    Spatializer s;
    ASSERT_EQ(Spatializer::create(0x3, 343.5f, s), AudioStatus::Ok);
    float matrix[2];
    SpatialDspSettings dsp;
    dsp.matrixCoefficients = matrix;
    SpatialEmitter bad = gameEmitter({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    EXPECT_EQ(s.calculate(SpatialListener{}, bad, 0x3D, dsp), AudioStatus::InvalidArgument);
    // The spatializer was created for the two speakers of mask 0x3, so a matrix laid out for six
    // is refused.
    dsp.destinationChannelCount = 6;
    EXPECT_EQ(
        s.calculate(SpatialListener{}, gameEmitter({1, 0, 0}), 0x3D, dsp), AudioStatus::InvalidArgument);
}

// Input it cannot use is refused and leaves the caller's results as they
// were, so that a caller can go on with the last good ones.
TEST(Spatializer, UnusableInputIsRefusedAndLeavesTheResultsAlone)
{
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    static constexpr float inf = std::numeric_limits<float>::infinity();
    static const CurvePoint nanValue[] = {{0.0f, 1.0f}, {1.0f, nan}};
    static const CurvePoint infDistance[] = {{0.0f, 1.0f}, {inf, 0.0f}};
    static const DistanceCurve nanValueCurve{nanValue, 2};
    static const DistanceCurve infDistanceCurve{infDistance, 2};
    // Static like the constants above, so that the lambdas can name it without a capture; a lambda
    // with a capture would not convert to the plain function pointer in the table.
    static SpatialCone nanCone;
    nanCone.innerAngle = nan;
    nanCone.outerAngle = nan;
    const struct {
        const char* what;
        void (*spoil)(SpatialListener&, SpatialEmitter&);
    } cases[] = {
        {"emitter position", [](SpatialListener&, SpatialEmitter& e) { e.position.y = nan; }},
        {"emitter velocity", [](SpatialListener&, SpatialEmitter& e) { e.velocity.x = inf; }},
        {"curve distance scaler", [](SpatialListener&, SpatialEmitter& e) { e.curveDistanceScaler = nan; }},
        {"listener position", [](SpatialListener& l, SpatialEmitter&) { l.position.z = -inf; }},
        {"listener front", [](SpatialListener& l, SpatialEmitter&) { l.front.x = nan; }},
        {"volume curve value", [](SpatialListener&, SpatialEmitter& e) { e.volumeCurve = &nanValueCurve; }},
        {"reverb curve distance",
            [](SpatialListener&, SpatialEmitter& e) { e.reverbCurve = &infDistanceCurve; }},
        {"cone angles", [](SpatialListener&, SpatialEmitter& e) { e.cone = &nanCone; }},
    };
    Spatializer s;
    ASSERT_EQ(Spatializer::create(0x3, 343.5f, s), AudioStatus::Ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpatialListener listener;
        SpatialEmitter emitter = gameEmitter({5, 0, 1});
        // Movement makes the true Doppler factor differ from the 1.5 placed in the settings, so an
        // overwrite would be noticed.
        emitter.velocity = {0, 0, -10};
        // These values, and the two below, are exact in binary, so the checks after the call can
        // ask for strict equality.
        float matrix[2] = {0.25f, 0.75f};
        SpatialDspSettings dsp;
        dsp.matrixCoefficients = matrix;
        dsp.dopplerFactor = 1.5f;
        dsp.reverbLevel = 0.5f;
        c.spoil(listener, emitter);
        EXPECT_EQ(s.calculate(listener, emitter, 0x3D, dsp), AudioStatus::InvalidArgument);
        EXPECT_EQ(matrix[0], 0.25f);
        EXPECT_EQ(matrix[1], 0.75f);
        EXPECT_EQ(dsp.dopplerFactor, 1.5f);
        EXPECT_EQ(dsp.reverbLevel, 0.5f);
        EXPECT_EQ(dsp.matrixCoefficients, matrix);
    }
    // A source too far for its distance to be a number is beyond every
    // curve's end: silent and unshifted, not refused.
    const Result far = calculate(SpatialListener{}, gameEmitter({3e38f, 3e38f, 0}));
    // Each coordinate fits a float, but the length, about 4.2e38, exceeds the largest float of
    // about 3.4e38 and becomes infinite.
    EXPECT_EQ(far.left, 0.0f);
    EXPECT_EQ(far.right, 0.0f);
    EXPECT_EQ(far.doppler, 1.0f);
}

// The emitter of a game sound has every channel azimuth 0 at a channel
// radius of 1 m: the channels of a stereo sound at P sound together from the
// direction of P plus 1 m along the emitter's front; and
// the inner radius angle changes nothing, inside the inner radius or out.
TEST(Spatializer, GameEmittersPlaceEveryChannelOneMetreAheadAndIgnoreTheInnerRadiusAngle)
{
    Spatializer s;
    ASSERT_EQ(Spatializer::create(0x3, 343.5f, s), AudioStatus::Ok);
    // Returns the matrix for an emitter of any channel count up to the eight azimuths, one row for
    // each of the two speakers and one column for each source channel.
    auto matrixOf = [&](const SpatialEmitter& e) {
        std::vector<float> matrix(2 * e.channelCount, -1.0f);
        SpatialDspSettings dsp;
        dsp.matrixCoefficients = matrix.data();
        dsp.sourceChannelCount = e.channelCount;
        EXPECT_EQ(s.calculate(SpatialListener{}, e, 0x3D, dsp), AudioStatus::Ok);
        return matrix;
    };
    for (SpatialVector p : {SpatialVector{5, 0, 0}, SpatialVector{-3, 1, 2}, SpatialVector{0.5f, 0, -1.2f}}) {
        const std::vector<float> stereo = matrixOf(gameEmitter(p, 2));
        // One unit is added on z because the emitter's front is left at its default, which points
        // along +z.
        const std::vector<float> mono = matrixOf(gameEmitter({p.x, p.y, p.z + 1.0f}));
        // both channels alike, in the direction of the point ahead (the
        // level follows the emitter's own distance)
        EXPECT_EQ(stereo[0], stereo[1]);
        // Entries 0 and 1 are the left speaker's row, 2 and 3 the right speaker's, so each pair
        // compares the two source channels at one speaker.
        EXPECT_EQ(stereo[2], stereo[3]);
        // Only the ratio of left to right is compared, since it gives the direction. The levels
        // differ: the mono emitter itself sits one unit further along z.
        EXPECT_NEAR(stereo[0] / stereo[2], mono[0] / mono[1], 1e-5) << p.x << " " << p.z;
        for (float angle : {0.0f, 3.14159265f, 6.0f}) {
            SpatialEmitter e = gameEmitter(p);
            const std::vector<float> usual = matrixOf(e);
            e.innerRadiusAngle = angle;
            EXPECT_EQ(matrixOf(e), usual) << angle;
        }
    }
}

TEST(Spatializer, SurroundOutputsPanBetweenNeighbouringSpeakers)
{
    Spatializer s;
    // Mask 0x3F orders the matrix rows as front left, front right, centre, LFE, back left, back
    // right.
    ASSERT_EQ(Spatializer::create(0x3F, 343.5f, s), AudioStatus::Ok); // 5.1
    ASSERT_EQ(s.getSpeakerCount(), 6u);
    float m[6];
    SpatialDspSettings dsp;
    dsp.matrixCoefficients = m;
    dsp.destinationChannelCount = 6;
    auto levels = [&](SpatialVector p) {
        EXPECT_EQ(s.calculate(SpatialListener{}, gameEmitter(p), 0x3D, dsp), AudioStatus::Ok);
        // Returns a copy, because the next call writes over m.
        return std::vector<float>(m, m + 6);
    };
    const auto ahead = levels({0, 0, 10}); // the centre speaker
    EXPECT_NEAR(ahead[2], 0.9f, 1e-3f);
    // Row 3, the LFE, is left out of the sum: it is not panned and has its own level.
    EXPECT_NEAR(ahead[0] + ahead[1] + ahead[4] + ahead[5], 0.0f, 1e-3f);
    const auto behindRight = levels({7.071f, 0, -7.071f}); // the back right speaker
    EXPECT_NEAR(behindRight[5], 0.9f, 1e-3f);
    EXPECT_NEAR(ahead[3], 0.6f, 1e-3f) << "LFE from its own curve at distance 10 of 100";
    float power = 0.0f;
    // Constant-power panning keeps the sum of squares at the squared volume. The distance is 10,
    // the volume 0.9, and 0.9 * 0.9 = 0.81.
    for (int i : {0, 1, 2, 4, 5}) power += behindRight[i] * behindRight[i];
    EXPECT_NEAR(power, 0.81f, 1e-3f);
}

TEST(Spatializer, NeverAddressesMoreThanEightSpeakers)
{
    // A mask with eleven speakers: the matrix it fills has eight rows.
    Spatializer s;
    ASSERT_EQ(Spatializer::create(0x7FF, 343.5f, s), AudioStatus::Ok);
    EXPECT_EQ(s.getSpeakerCount(), 8u);
    // The ninth element is a guard just past the eight coefficients; it must still hold -7 after
    // the call.
    float m[9] = {0, 0, 0, 0, 0, 0, 0, 0, -7.0f};
    SpatialDspSettings dsp;
    dsp.matrixCoefficients = m;
    dsp.destinationChannelCount = 8;
    ASSERT_EQ(s.calculate(SpatialListener{}, gameEmitter({1, 0, 5}), 0x3D, dsp), AudioStatus::Ok);
    EXPECT_EQ(m[8], -7.0f);
}

TEST(Spatializer, TheFailureHookMakesItUnavailable)
{
    Spatializer s;
    // The hook holds for one call, so the second create below succeeds.
    AudioTestHooks::failNext(AudioOperation::CreateSpatializer, AudioStatus::NotAvailable);
    EXPECT_EQ(Spatializer::create(0x3, 343.5f, s), AudioStatus::NotAvailable);
    EXPECT_EQ(Spatializer::create(0x3, 343.5f, s), AudioStatus::Ok);
}

// A mono tone placed by the 3D calculation, rendered: the matrix to the
// voice's output, the Doppler factor times the pitch to its ratio.
struct Placed {
    std::vector<float> left, right;
};

// Matrix and ratio are in place before start, so the whole output is at its final level and pitch
// and can be measured without skipping a transition.
Placed render3D(SpatialVector position, SpatialVector velocity)
{
    OfflineEngine rig(48000);
    Spatializer s;
    EXPECT_EQ(Spatializer::create(rig.master->getChannelMask(), 343.5f, s), AudioStatus::Ok);
    const auto tone = sine16(500.0, 48000, 48000, 1, 0.5);
    SourceVoice* v = rig.voice(pcm16(1, 48000));
    v->submitSourceBuffer(bufferOf(tone));
    SpatialEmitter e = gameEmitter(position);
    e.velocity = velocity;
    float matrix[2];
    SpatialDspSettings dsp;
    dsp.matrixCoefficients = matrix;
    EXPECT_EQ(s.calculate(SpatialListener{}, e, 0x3D, dsp), AudioStatus::Ok);
    EXPECT_EQ(v->setOutputMatrix(rig.master, 1, 2, matrix), AudioStatus::Ok);
    EXPECT_EQ(v->setFrequencyRatio(dsp.dopplerFactor * 1.0f), AudioStatus::Ok);
    v->start();
    // 0.4 seconds of output. Even at the highest ratio used with this function, about 1.06, that
    // takes some 20400 of the tone's 48000 frames, so the tone does not run out.
    const auto out = rig.render(19200);
    v->destroy();
    return {AudioProbe::channel(out, 2, 0), AudioProbe::channel(out, 2, 1)};
}

TEST(Spatializer, ASourceSoundsWhereItIs)
{
    const Placed right = render3D({8, 0, 3}, {});
    EXPECT_GT(AudioProbe::rms(right.right), 3.0 * AudioProbe::rms(right.left));
    const Placed left = render3D({-8, 0, 3}, {});
    EXPECT_GT(AudioProbe::rms(left.left), 3.0 * AudioProbe::rms(left.right));
    const Placed centre = render3D({0, 0, 0}, {});
    EXPECT_NEAR(AudioProbe::rms(centre.left), AudioProbe::rms(centre.right), 1e-6);
    // The expected level is 0.5 * 0.7071 / sqrt(2) = 0.25, which keeps two silent channels from
    // passing as equal.
    EXPECT_GT(AudioProbe::rms(centre.left), 0.2);
    const Placed far = render3D({0, 0, 100}, {});
    EXPECT_EQ(AudioProbe::peak(far.left) + AudioProbe::peak(far.right), 0.0);
    // The distance is sqrt(120 * 120 + 40 * 40), about 126, past the curve's end at 100.
    const Placed beyond = render3D({120, 0, 40}, {});
    EXPECT_EQ(AudioProbe::peak(beyond.left) + AudioProbe::peak(beyond.right), 0.0);
}

TEST(Spatializer, AnApproachingSourceIsPitchedUp)
{
    const double still = AudioProbe::frequency(render3D({0, 0, 30}, {}).left, 48000.0);
    const double approaching = AudioProbe::frequency(render3D({0, 0, 30}, {0, 0, -20}).left, 48000.0);
    const double receding = AudioProbe::frequency(render3D({0, 0, 30}, {0, 0, 20}).left, 48000.0);
    EXPECT_NEAR(still, 500.0, 0.05);
    // At 20 units a second this is about 530.9 Hz, and the receding tone below about 472.5 Hz.
    EXPECT_NEAR(approaching, 500.0 * 343.5 / (343.5 - 20.0), 0.1);
    EXPECT_NEAR(receding, 500.0 * 343.5 / (343.5 + 20.0), 0.1);
}

} // namespace
