/*
 * Plays a mono tone through 3D players on an offline stereo device and measures level, panning and
 * frequency of what comes out. Most scenes go through renderAt, which sets up the listener,
 * positions the emitter before play and returns the samples with the RMS of each side. Levels are
 * judged against plainLevel, the same tone without 3D, measured over the same stretch of output.
 * The scaled-unit test builds its scene by hand, and the last test inspects a bare EmitterState
 * without rendering.
 */
#include "OutputTestRig.h"

#include <Nerova/Audio/EmitterState.h>
#include <Nerova/Audio/SoundListener.h>

using namespace OutputTest;

namespace {

constexpr uint32_t Rate = 44100;
constexpr double ToneHz = 441.0;

// Interleaved stereo output of one scene, with the RMS level of each side.
struct Positioned {
    std::vector<float> out;
    double left = 0;
    double right = 0;
};

// A mono tone at `position` (max distance 100), rendered for half a second
// after a first quantum; levels measured after the first tenth.
Positioned renderAt(
    Kind kind, const Vector3& position, const Vector3& velocity = {}, void (*prepare)(OutputRig&) = nullptr)
{
    OutputRig rig(Rate);
    // Listener changes made by prepare must come before the first run, whose device update passes
    // them on; the player then starts with the listener already in place.
    if (prepare) prepare(rig);
    rig.run(1); // the device's first update hands the listener over
    RefPtr<TestDecoder> decoder(new TestDecoder(sine16(ToneHz, Rate, Rate * 3, 1), 1, Rate));
    auto player = rig.player(kind, decoder.get(), true);
    player->setEmitterMaxDistance(100.0f);
    player->setPosition(position);
    player->setVelocity(velocity);
    player->play();
    Positioned p;
    p.out = rig.run(Rate / 2, {player.get()});
    p.left = AudioProbe::rms(AudioProbe::channel(p.out, 2, 0, Rate / 10));
    p.right = AudioProbe::rms(AudioProbe::channel(p.out, 2, 1, Rate / 10));
    return p;
}

// RMS of the tone played straight (no 3D) on one channel.
double plainLevel()
{
    // Rendered on the first call and kept for the rest of the process, since the tone and its
    // measuring window never change.
    static const double level = [] {
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(sine16(ToneHz, Rate, Rate, 1), 1, Rate));
        auto player = rig.player(Kind::OnMemory, decoder.get());
        player->play();
        return AudioProbe::rms(AudioProbe::channel(rig.run(Rate / 2, {player.get()}), 2, 0, Rate / 10));
    }();
    return level;
}

TEST(AudioPlayer3D, SourceToTheRightIsLouderOnTheRightFromTheFirstSample)
{
    for (Kind kind : {Kind::OnMemory, Kind::Streaming}) {
        SCOPED_TRACE(nameOf(kind));
        const Positioned right = renderAt(kind, Vector3(5, 0, 0));
        // At 5 of 100 units the distance curve still gives 0.95, so half the plain level leaves
        // ample room for panning.
        EXPECT_GT(right.right, 0.5 * plainLevel());
        EXPECT_LT(right.left, 0.1 * right.right);
        // Positioned before it starts: not one quantum goes out unpanned.
        for (size_t i = 0; i < 441; ++i) ASSERT_LT(std::fabs(right.out[i * 2]), 1e-6f) << "frame " << i;

        // Mirroring the position must swap the two sides and change nothing else.
        const Positioned left = renderAt(kind, Vector3(-5, 0, 0));
        EXPECT_NEAR(left.left, right.right, 1e-4);
        EXPECT_NEAR(left.right, right.left, 1e-4);
    }
}

TEST(AudioPlayer3D, LevelFollowsTheDistanceCurveAndIsSilentBeyondIt)
{
    // Straight ahead the sound is centred; the volume curve falls from 1 at
    // the emitter to 0 at its max distance.
    struct Case {
        float distance;
        double gain;
    };
    const Case cases[] = {{50.0f, 0.5}, {75.0f, 0.25}, {100.0f, 0.0}, {150.0f, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const Positioned p = renderAt(Kind::OnMemory, Vector3(0, 0, c.distance));
        // A centred source is shared between two channels at equal power, so each gets the square
        // root of one half. At distance 50 that makes 0.5 * 0.707, about 0.354 of the plain level.
        const double expected = plainLevel() * c.gain * std::sqrt(0.5);
        EXPECT_NEAR(p.left, expected, 0.01 * plainLevel());
        EXPECT_NEAR(p.right, p.left, 1e-4);
        // The one percent tolerance above would let a faint tone through. This looks at the whole
        // output, its first tenth of a second included.
        if (c.gain == 0.0) {
            EXPECT_LT(AudioProbe::peak(p.out), 1e-6);
        }
    }
}

TEST(AudioPlayer3D, MovementShiftsThePitch)
{
    struct Case {
        const char* what;
        Vector3 velocity;
        void (*prepare)(OutputRig&);
        double factor;
    };
    // The speeds are a tenth of the 343.5 m/s speed of sound. An approaching emitter gives 441 /
    // 0.9 = 490 Hz, an approaching listener 441 * 1.1 = 485.1 Hz; the tolerance of 0.88 Hz is
    // narrow enough to tell the two formulas apart.
    const Case cases[] = {
        {"emitter approaching", Vector3(0, 0, -34.35f), nullptr, 343.5 / (343.5 - 34.35)},
        {"emitter receding", Vector3(0, 0, 34.35f), nullptr, 343.5 / (343.5 + 34.35)},
        {"listener approaching", Vector3(),
            [](OutputRig&) { SoundListener::setVelocity(Vector3(0, 0, 34.35f)); }, (343.5 + 34.35) / 343.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Positioned p = renderAt(Kind::Streaming, Vector3(0, 0, 20), c.velocity, c.prepare);
        const double hz = AudioProbe::frequency(AudioProbe::channel(p.out, 2, 0, Rate / 10), Rate);
        EXPECT_NEAR(hz, ToneHz * c.factor, ToneHz * 0.002);
    }
}

TEST(AudioPlayer3D, MetreUnitScalesPositionsAndVelocities)
{
    // 100 units to the metre: 3435 units per second is 34.35 m/s, and the
    // curve ends at the max distance whatever the unit.
    auto prepare = [](OutputRig& rig) { rig.device()->setMetreUnitDistance(100.0f); };
    OutputRig rig(Rate);
    prepare(rig);
    RefPtr<TestDecoder> decoder(new TestDecoder(sine16(ToneHz, Rate, Rate * 2, 1), 1, Rate));
    auto player = rig.player(Kind::OnMemory, decoder.get(), true);
    // In metres the source is at 50 of 100, hence the gain of 0.5 expected below.
    player->setEmitterMaxDistance(10000.0f);
    player->setPosition(Vector3(0, 0, 5000));
    player->setVelocity(Vector3(0, 0, -3435));
    player->play();
    const auto out = rig.run(Rate / 2, {player.get()});
    EXPECT_NEAR(AudioProbe::frequency(AudioProbe::channel(out, 2, 0, Rate / 10), Rate),
        ToneHz * 343.5 / (343.5 - 34.35), ToneHz * 0.002);
    EXPECT_NEAR(AudioProbe::rms(AudioProbe::channel(out, 2, 0, Rate / 10)),
        plainLevel() * 0.5 * std::sqrt(0.5), 0.01 * plainLevel());
    const EmitterState* state = player->getEmitterState();
    // The emitter state holds metres, not the caller's units: 5000 / 100 and 10000 / 100.
    EXPECT_FLOAT_EQ(state->emitter.position.z, 50.0f);
    EXPECT_FLOAT_EQ(state->emitter.curveDistanceScaler, 100.0f);

    // Non-positive units are ignored.
    rig.device()->setMetreUnitDistance(0.0f);
    rig.device()->setMetreUnitDistance(-3.0f);
    EXPECT_FLOAT_EQ(rig.device()->getUnitScale(), 0.01f);
}

TEST(AudioPlayer3D, ListenerMovedPastTheSourcePutsItOnTheOtherSide)
{
    // The source at 5 is 5 units to the left of a listener at 10, although its own coordinate is
    // still positive.
    const Positioned p = renderAt(Kind::OnMemory, Vector3(5, 0, 0), Vector3(),
        [](OutputRig&) { SoundListener::setPosition(Vector3(10, 0, 0)); });
    EXPECT_GT(p.left, 10 * p.right);
}

TEST(AudioPlayer3D, EmitterStateDefaults)
{
    EmitterState s(2);
    // The emitter points at the cone inside the same state, and the DSP settings at its
    // coefficient array, so these pointers are good only as long as the state they belong to.
    EXPECT_EQ(s.emitter.cone, &s.cone);
    EXPECT_EQ(s.emitter.channelCount, 2u);
    EXPECT_FLOAT_EQ(s.emitter.innerRadius, 2.0f);
    EXPECT_FLOAT_EQ(s.emitter.innerRadiusAngle, 0.7853982f);
    EXPECT_FLOAT_EQ(s.emitter.channelRadius, 1.0f);
    EXPECT_FLOAT_EQ(s.emitter.curveDistanceScaler, 10.0f);
    EXPECT_FLOAT_EQ(s.emitter.dopplerScaler, 1.0f);
    EXPECT_EQ(s.emitter.lowPassDirectCurve, nullptr);
    EXPECT_EQ(s.emitter.volumeCurve->pointCount, 2u);
    EXPECT_EQ(s.emitter.lfeCurve->points[1].distance, 0.25f);
    EXPECT_EQ(s.emitter.reverbCurve->points[1].value, 1.0f);
    EXPECT_EQ(s.cone.outerVolume, 1.0f);
    EXPECT_EQ(s.dspSettings.matrixCoefficients, s.matrixCoefficients.get());
    EXPECT_EQ(s.dspSettings.sourceChannelCount, 2u);
    // One coefficient for each pair of source channel and possible output channel, all zero at
    // first.
    for (uint32_t i = 0; i < 2 * EmitterState::MaxOutputChannels; ++i)
        EXPECT_EQ(s.matrixCoefficients[i], 0.0f);
}

} // namespace
