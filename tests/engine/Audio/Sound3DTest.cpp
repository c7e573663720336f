// Positioned Sounds under the manager's passes: where the listener stands
// when a sound starts, and sounds whose 3D input cannot be used.
#include "AudioTestSupport.h"

#include <Nerova/Audio/SoundListener.h>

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
        run(0.03);  // passes with the listener where it was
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

}  // namespace
}  // namespace Nerova::AudioTests
