// Positioned Sounds under the manager's passes: where the listener stands
// when a sound starts, and sounds whose 3D input cannot be used.
#include "AudioTestSupport.h"

#include <Nerova/Audio/SoundListener.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>

#include <cmath>
#include <limits>

namespace Nerova::AudioTests {
namespace {

struct Levels {
    double left;
    double right;
};

Levels levelsOf(const Signal& out, double from, double to)
{
    return {Fixtures::rms(slice(out, 0, from, to)), Fixtures::rms(slice(out, 1, from, to))};
}

class Sound3DTest : public AudioManagerTest {
protected:
    void TearDown() override
    {
        SoundListener::setPosition(Vector3(0, 0, 0));
        SoundListener::setDirection(Vector3(0, 0, 1));
        SoundListener::setUpDirection(Vector3(0, 1, 0));
        SoundListener::setVelocity(Vector3(0, 0, 0));
        AudioManagerTest::TearDown();
    }

    /// A 3D Sound of a 440 Hz tone, loaded, its player made by the next pass.
    RefPtr<Sound> positioned(double seconds, const Vector3& position, float maxDistance = 100.0f)
    {
        RefPtr<Sound> sound(memorySound(toneWave(440, seconds), true));
        sound->setPlayingMode(SoundPlayingMode::OnMemory);
        sound->set3DEnabled(true);
        sound->setEmitterPosition(position);
        sound->setEmitterMaxDistance(maxDistance);
        waitUntilLoaded(sound.get());
        return sound;
    }
};

// The listener as the host set it before a pass is the one that pass places
// its sounds for: a sound started in the same pass as a move or a turn is
// on the right side from its first block.
TEST_F(Sound3DTest, ASoundStartedWithAListenerChangeIsPlacedForItFromTheFirstBlock)
{
    const struct {
        const char* what;
        Vector3 listenerPosition;
        Vector3 listenerDirection;
        Vector3 sound;
    } cases[] = {
        {"moved: 1 m to the left", Vector3(50, 0, 0), Vector3(0, 0, 1), Vector3(49, 0, 0)},
        {"turned to +x: +z is on the left", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Sound> sound = positioned(0.5, c.sound);
        run(0.03); // passes with the listener where it was
        SoundListener::setPosition(c.listenerPosition);
        SoundListener::setDirection(c.listenerDirection);
        sound->play();
        const Signal out = run(0.1);
        const Levels first = levelsOf(out, 0.0, 0.01);
        const Levels settled = levelsOf(out, 0.05, 0.1);
        EXPECT_GT(settled.left, 1.5 * settled.right);
        EXPECT_NEAR(first.left, settled.left, 0.02 * settled.left);
        EXPECT_NEAR(first.right, settled.right, 0.02 * settled.left);
        sound->stop();
        run(0.02);
        SoundListener::setPosition(Vector3(0, 0, 0));
        SoundListener::setDirection(Vector3(0, 0, 1));
    }
}

// A 3D input the calculation cannot use (not a number, infinite) leaves the sound as it was placed last:
// a sound that never had a usable one plays unpanned at its own pitch, and
// every such sound ends on time.
TEST_F(Sound3DTest, ASoundWhose3DInputIsUnusablePlaysUnplacedAndEndsOnTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        Vector3 position;
        Vector3 velocity;
        float maxDistance;
        Vector3 listener;
    } cases[] = {
        {"position not a number", Vector3(nan, 0, 0), Vector3(), 100.0f, Vector3()},
        {"position infinite", Vector3(0, 0, inf), Vector3(), 100.0f, Vector3()},
        {"velocity not a number", Vector3(5, 0, 0), Vector3(0, nan, 0), 100.0f, Vector3()},
        {"velocity infinite", Vector3(5, 0, 0), Vector3(-inf, 0, 0), 100.0f, Vector3()},
        {"max distance not a number", Vector3(5, 0, 0), Vector3(), nan, Vector3()},
        {"max distance infinite", Vector3(5, 0, 0), Vector3(), inf, Vector3()},
        {"listener not a number", Vector3(5, 0, 0), Vector3(), 100.0f, Vector3(0, nan, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Sound> sound = positioned(0.2, c.position, c.maxDistance);
        sound->setEmitterVelocity(c.velocity);
        SoundListener::setPosition(c.listener);
        sound->play();
        const Signal out = run(0.3);
        const Levels heard = levelsOf(out, 0.02, 0.18);
        EXPECT_NEAR(heard.left, 0.5 / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(heard.right, heard.left, 1e-4);
        EXPECT_NEAR(Fixtures::dominantFrequency(slice(out, 0, 0.02, 0.18), Rate), 440.0, 2.0);
        EXPECT_LT(Fixtures::peak(slice(out, 0, 0.21, 0.3)), 1e-6);
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
        SoundListener::setPosition(Vector3(0, 0, 0));
    }
}

// Made unusable while it plays, the input leaves the sound where it was.
TEST_F(Sound3DTest, AnUnusableMoveLeavesThePlayingSoundWhereItWas)
{
    RefPtr<Sound> sound = positioned(0.3, Vector3(5, 0, 0));
    sound->play();
    const Levels placed = levelsOf(run(0.1), 0.05, 0.1);
    ASSERT_GT(placed.right, 5 * placed.left);
    sound->setEmitterPosition(Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    const Signal out = run(0.3);
    const Levels after = levelsOf(out, 0.02, 0.18);
    EXPECT_NEAR(after.left, placed.left, 0.02 * placed.right);
    EXPECT_NEAR(after.right, placed.right, 0.02 * placed.right);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
}

// An effect placed where no direction follows still ends, and game audio
// lets it go.
TEST_F(Sound3DTest, AnEffectAtAnUnusablePositionIsReleasedAfterItsEnd)
{
    const auto path = writeFile("se.wav", toneWave(440, 0.2));
    gameAudio().playSE3D(
        path.c_str(), Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0), 10.0f, 1.0f, 1.0f);
    RefPtr<AudioStream> stream(static_cast<AudioStream*>(
        m_manager->getCache()->findAndAddRef(CacheLookupKey(PathName(path.c_str())))));
    while (!stream->checkLoaded()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(gameAudio().getReleaseListCount(), 1);
    const Signal out = run(0.4);
    EXPECT_GT(Fixtures::rms(slice(out, 0, 0.02, 0.18)), 0.1);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
    EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(m_manager), 0);
}

// An effect played from a Sound is placed as that Sound is: where it is, how
// far it carries, and how it moves (an approach at a tenth of the speed of
// sound raises 1000 Hz to 1111 Hz).
TEST_F(Sound3DTest, AnEffectFromASoundIsPlacedAndMovesAsThatSound)
{
    const struct {
        const char* what;
        Vector3 position;
        Vector3 velocity;
        double hz;
        bool onTheRight;
    } cases[] = {
        {"approaching from ahead", Vector3(0, 0, 20), Vector3(0, 0, -34.35f),
            1000.0 * 343.5 / (343.5 - 34.35), false},
        {"standing to the right", Vector3(5, 0, 0), Vector3(), 1000.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Sound> source(memorySound(toneWave(1000, 0.3), true));
        source->set3DEnabled(true);
        source->setEmitterPosition(c.position);
        source->setEmitterVelocity(c.velocity);
        source->setEmitterMaxDistance(100.0f);
        waitUntilLoaded(source.get());
        gameAudio().playSEFromSound(source.get(), 1.0f, 1.0f);
        const Signal out = run(0.4);
        EXPECT_NEAR(Fixtures::dominantFrequency(slice(out, 1, 0.03, 0.23), Rate), c.hz, 2.0);
        const Levels heard = levelsOf(out, 0.03, 0.23);
        if (c.onTheRight) {
            EXPECT_GT(heard.right, 5 * heard.left);
        } else {
            EXPECT_NEAR(heard.right, heard.left, 1e-3);
        }
        EXPECT_EQ(source->getPlayingState(), PlayingState::Stopped);
        EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
    }
}

} // namespace
} // namespace Nerova::AudioTests
