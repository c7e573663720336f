// Game audio on the offline output: BGM replacement, the ME hand-over, BGS
// and sound effects, heard pass by pass.
#include "AudioTestSupport.h"

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>

#include <cmath>
#include <optional>
#include <vector>

namespace Nerova::AudioTests {
namespace {

using Fixtures::rms;

/// Frames of the BGM fixture: two seconds, looping.
constexpr uint32_t BgmFrames = 2 * Rate;
constexpr float BgmCarrier = 0.5f;

/// A stereo BGM that tells, in every frame, its level and its position: the
/// left channel is constant, the right one rises with the position.
Bytes positionBgm()
{
    Signal signal;
    signal.channels = 2;
    signal.rate = Rate;
    for (uint32_t i = 0; i < BgmFrames; ++i) {
        signal.samples.push_back(BgmCarrier);
        signal.samples.push_back(BgmCarrier * static_cast<float>(i) / BgmFrames);
    }
    return Fixtures::makeWave(signal, {.format = Fixtures::SampleFormat::Float32});
}

/// What one pass's 10 ms held.
struct Block {
    double bgmGain = 0; ///< the BGM's level in its last frame
    std::optional<double> position{}; ///< the BGM's position in its last frame, when audible
    std::optional<double> firstPosition{};
    double meLevel = 0; ///< RMS of the ME tone
    PlayingState bgmState = PlayingState::Stopped;
    bool mePresent = false;
};

class GameAudioTest : public AudioManagerTest {
protected:
    /// Passes of 10 ms; each block read as the BGM fixture's level and
    /// position plus the ME's tone (1000 Hz on both channels: whole cycles
    /// in a block, so the BGM's constant level does not leak into it).
    std::vector<Block> listen(double seconds, Sound* bgm)
    {
        std::vector<Block> blocks;
        const int passes = static_cast<int>(seconds * 100.0 + 0.5);
        for (int p = 0; p < passes; ++p) {
            const Signal out = run(0.01);
            Block block;
            const std::vector<float> left = out.channel(0);
            const std::vector<float> right = out.channel(1);
            // The BGM's left is its level, and right / left its position; the
            // ME adds the same sample to both channels.
            block.meLevel = Fixtures::tonePower(left, Rate, MeFrequency);
            for (size_t i = 0; i < left.size(); ++i) {
                if (block.meLevel < 1e-4 && left[i] > 1e-3f && left[i] != right[i]) {
                    const double position = right[i] / left[i] * BgmFrames;
                    if (!block.firstPosition) {
                        block.firstPosition = position;
                    }
                    block.position = position;
                }
            }
            block.bgmGain = block.meLevel < 1e-4 ? left.back() / BgmCarrier : 0.0;
            block.bgmState = bgm ? bgm->getPlayingState() : PlayingState::Stopped;
            block.mePresent = gameAudio().getME() != nullptr;
            blocks.push_back(block);
        }
        return blocks;
    }

    static constexpr double MeFrequency = 1000.0;

    Bytes meTone(double seconds) { return toneWave(MeFrequency, seconds, 0.5); }
};

// The hand-over: the BGM fades out over 0.5 s and pauses, the ME plays, and
// when it ends the BGM goes on from where it paused, rising back to its
// volume over 1 s.
TEST_F(GameAudioTest, MEPausesTheBGMAndHandsBackWhereItPaused)
{
    RefPtr<Sound> bgm(memorySound(positionBgm()));
    RefPtr<Sound> me(memorySound(meTone(0.3)));
    gameAudio().playBGMFromSound(bgm.get(), 0.8f, 1.0f, 0.0);
    run(0.2);
    gameAudio().playMEFromSound(me.get(), 1.0f, 1.0f);
    EXPECT_EQ(me->getPlayingState(), PlayingState::Stopped);
    const std::vector<Block> blocks = listen(2.5, bgm.get());

    // Fading out: half way the BGM is at half its volume.
    EXPECT_NEAR(blocks[24].bgmGain, 0.4, 0.03);
    // Paused at the end of the fade; the ME starts in the same pass.
    size_t paused = 0;
    while (paused < blocks.size() && blocks[paused].bgmState != PlayingState::Paused) {
        ++paused;
    }
    ASSERT_LT(paused, blocks.size());
    EXPECT_NEAR(static_cast<double>(paused), 49.0, 1.0);
    EXPECT_GT(blocks[paused + 1].meLevel, 0.01);

    // Never both at full level: the ME is heard only over a silent BGM.
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_FALSE(blocks[i].meLevel > 1e-3 && blocks[i].bgmGain > 0.05) << i;
    }

    // The ME ends after 0.3 s and the BGM resumes where it paused.
    size_t resumed = paused;
    while (resumed < blocks.size() && blocks[resumed].bgmState != PlayingState::Playing) {
        ++resumed;
    }
    ASSERT_LT(resumed, blocks.size());
    EXPECT_NEAR(static_cast<double>(resumed - paused), 30.0, 2.0);
    EXPECT_FALSE(blocks[resumed].mePresent);
    std::optional<double> before;
    for (size_t i = 0; i < paused + 2; ++i) {
        if (blocks[i].position) {
            before = blocks[i].position;
        }
    }
    std::optional<double> after;
    for (size_t i = resumed; i < blocks.size() && !after; ++i) {
        after = blocks[i].firstPosition;
    }
    ASSERT_TRUE(before && after);
    EXPECT_GT(*after, *before);
    // The pause glides out over 256 frames, at a level too low to read.
    EXPECT_LT(*after - *before, 2.0 * PassFrames + 256.0);

    // Back to its volume over 1 s.
    EXPECT_NEAR(blocks[resumed + 50].bgmGain, 0.4, 0.04);
    EXPECT_NEAR(blocks[resumed + 105].bgmGain, 0.8, 0.01);
    EXPECT_EQ(me->getReferenceCount(), 2); // ours and the manager's
}

TEST_F(GameAudioTest, StoppingTheMEHandsBackAtOnce)
{
    RefPtr<Sound> bgm(memorySound(positionBgm()));
    RefPtr<Sound> me(memorySound(meTone(2.0)));
    gameAudio().playBGMFromSound(bgm.get(), 0.6f, 1.0f, 0.0);
    run(0.1);
    gameAudio().playMEFromSound(me.get(), 1.0f, 1.0f);
    run(0.8);
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Paused);
    EXPECT_EQ(me->getPlayingState(), PlayingState::Playing);
    gameAudio().stopME();
    EXPECT_EQ(me->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(gameAudio().getME(), nullptr);
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Playing);
    const std::vector<Block> blocks = listen(1.2, bgm.get());
    // The ME glides out within the first block and is gone after it.
    EXPECT_LT(blocks[1].meLevel, 1e-4);
    EXPECT_NEAR(blocks[49].bgmGain, 0.3, 0.03);
    EXPECT_NEAR(blocks.back().bgmGain, 0.6, 0.01);
}

TEST_F(GameAudioTest, StoppingAWaitingMEFadesTheBGMBackIn)
{
    RefPtr<Sound> bgm(memorySound(positionBgm()));
    RefPtr<Sound> me(memorySound(meTone(0.5)));
    gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.0);
    gameAudio().playMEFromSound(me.get(), 1.0f, 1.0f);
    run(0.25);
    gameAudio().stopME();
    const std::vector<Block> blocks = listen(1.2, bgm.get());
    EXPECT_EQ(me->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Playing);
    EXPECT_NEAR(blocks.back().bgmGain, 1.0, 0.01);
}

TEST_F(GameAudioTest, ABGMStartedDuringTheMEWaitsPausedForTheHandBack)
{
    RefPtr<Sound> first(memorySound(positionBgm()));
    RefPtr<Sound> second(memorySound(positionBgm()));
    RefPtr<Sound> me(memorySound(meTone(0.3)));
    gameAudio().playBGMFromSound(first.get(), 1.0f, 1.0f, 0.0);
    gameAudio().playMEFromSound(me.get(), 1.0f, 1.0f);
    run(0.6);
    ASSERT_EQ(me->getPlayingState(), PlayingState::Playing);
    gameAudio().playBGMFromSound(second.get(), 0.5f, 1.0f, 0.0);
    EXPECT_EQ(first->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(second->getPlayingState(), PlayingState::Paused);
    run(0.1);
    EXPECT_EQ(second->getPlayingState(), PlayingState::Paused);
    const std::vector<Block> blocks = listen(1.5, second.get());
    EXPECT_EQ(second->getPlayingState(), PlayingState::Playing);
    EXPECT_TRUE(second->isLoopEnabled());
    // It waited at its start, and fades in from silence to the volume it was
    // given: never louder than that on the way.
    std::optional<double> start;
    double firstGain = 0;
    double loudest = 0;
    for (const Block& block : blocks) {
        if (!start && block.firstPosition) {
            start = block.firstPosition;
            firstGain = block.bgmGain;
        }
        loudest = std::max(loudest, block.bgmGain);
    }
    ASSERT_TRUE(start);
    // Rising from silence, it is heard within its first two passes.
    EXPECT_LT(*start, 2.0 * PassFrames);
    EXPECT_LT(firstGain, 0.1);
    EXPECT_LT(loudest, 0.51);
    EXPECT_NEAR(blocks.back().bgmGain, 0.5, 0.01);
}

// An ME waiting for the BGM's fade-out must start whatever the host does
// to the BGM meanwhile.
TEST_F(GameAudioTest, AWaitingMEIsNeverLeftStuck)
{
    enum class Action { PlayBGM, SetBGMVolume, StopBGMWithFade, StopBGM };
    for (Action action : {Action::PlayBGM, Action::SetBGMVolume, Action::StopBGMWithFade, Action::StopBGM}) {
        SCOPED_TRACE(static_cast<int>(action));
        RefPtr<Sound> bgm(memorySound(positionBgm()));
        RefPtr<Sound> next(memorySound(positionBgm()));
        RefPtr<Sound> me(memorySound(meTone(0.3)));
        gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.0);
        gameAudio().playMEFromSound(me.get(), 1.0f, 1.0f);
        run(0.1);
        switch (action) {
        case Action::PlayBGM:
            gameAudio().playBGMFromSound(next.get(), 0.7f, 1.0f, 0.0);
            break;
        case Action::SetBGMVolume:
            gameAudio().setBGMVolume(0.7f, 0.0);
            break;
        case Action::StopBGMWithFade:
            gameAudio().stopBGM(0.2);
            break;
        case Action::StopBGM:
            gameAudio().stopBGM(0.0);
            break;
        }
        bool played = false;
        for (int pass = 0; pass < 150; ++pass) {
            run(0.01);
            played = played || me->getPlayingState() == PlayingState::Playing;
        }
        EXPECT_TRUE(played);
        EXPECT_EQ(gameAudio().getME(), nullptr);
        gameAudio().stopBGM(0.0);
        run(0.01);
    }
}

TEST_F(GameAudioTest, MEWithoutBGMPlaysAtOnceAndIsDroppedAfterItsEnd)
{
    RefPtr<Sound> me(memorySound(meTone(0.2)));
    gameAudio().playMEFromSound(me.get(), 1.0f, 1.0f);
    EXPECT_EQ(me->getPlayingState(), PlayingState::Playing);
    const Signal out = run(0.1);
    EXPECT_GT(rms(out.channel(0)), 0.3);
    run(0.2);
    EXPECT_EQ(gameAudio().getME(), nullptr);
    EXPECT_EQ(me->getReferenceCount(), 2); // ours and the manager's
}

TEST_F(GameAudioTest, ANewMEOverAPausedBGMTakesOverAtOnce)
{
    RefPtr<Sound> bgm(memorySound(positionBgm()));
    RefPtr<Sound> first(memorySound(meTone(1.0)));
    RefPtr<Sound> second(memorySound(meTone(1.0)));
    gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.0);
    gameAudio().playMEFromSound(first.get(), 1.0f, 1.0f);
    run(0.6);
    ASSERT_EQ(first->getPlayingState(), PlayingState::Playing);
    gameAudio().playMEFromSound(second.get(), 1.0f, 1.0f);
    EXPECT_EQ(first->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(second->getPlayingState(), PlayingState::Playing);
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Paused);
    run(0.1);
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Paused);
}

TEST_F(GameAudioTest, BGMReplacedWithoutFadeSwitchesAtOnce)
{
    RefPtr<Sound> first(memorySound(toneWave(440, 1.0)));
    RefPtr<Sound> second(memorySound(toneWave(660, 1.0)));
    gameAudio().playBGMFromSound(first.get(), 1.0f, 1.0f, 0.0);
    run(0.1);
    gameAudio().playBGMFromSound(second.get(), 0.5f, 1.0f, 0.0);
    EXPECT_EQ(first->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(second->getPlayingState(), PlayingState::Playing);
    EXPECT_TRUE(second->isLoopEnabled());
    const Signal out = run(0.1);
    // The old one only glides out over its first few milliseconds.
    EXPECT_LT(Fixtures::tonePower(slice(out, 0, 0.01, 0.1), Rate, 440.0), 1e-5);
    EXPECT_NEAR(rms(slice(out, 0, 0.01, 0.1)), 0.5 * 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
}

// Data known to have failed its load is refused before any channel
// changes: the music that plays goes on, and no effect is left playing.
TEST_F(GameAudioTest, ASoundWhoseLoadFailedTakesNoChannel)
{
    RefPtr<Sound> bgm(memorySound(toneWave(440, 1.0)));
    RefPtr<Sound> bgs(memorySound(toneWave(660, 1.0)));
    gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.0);
    gameAudio().playBGSFromSound(bgs.get(), 1.0f, 1.0f, 0.0);
    const std::basic_string<TChar> notAudio = writeFile("notes.txt", Bytes(200, 'x'));
    RefPtr<Sound> failed(Sound::create(notAudio.c_str(), m_manager));
    waitUntilLoaded(failed.get());

    using Operation = void (*)(GameAudio&, Sound*);
    const Operation operations[] = {
        [](GameAudio& g, Sound* s) { g.playBGMFromSound(s, 1.0f, 1.0f, 0.0); },
        [](GameAudio& g, Sound* s) { g.playBGMFromSound(s, 1.0f, 1.0f, 1.0); },
        [](GameAudio& g, Sound* s) { g.playBGSFromSound(s, 1.0f, 1.0f, 0.0); },
        [](GameAudio& g, Sound* s) { g.playMEFromSound(s, 1.0f, 1.0f); },
        [](GameAudio& g, Sound* s) { g.playSEFromSound(s, 1.0f, 1.0f); },
    };
    for (const Operation operation : operations) {
        EXPECT_THROW(operation(gameAudio(), failed.get()), InvalidFormatException);
    }
    // The path forms load the path again at once, and it fails again.
    EXPECT_THROW(gameAudio().playBGM(notAudio.c_str(), 1.0f, 1.0f, 0.0), InvalidFormatException);
    EXPECT_THROW(gameAudio().playSE(notAudio.c_str(), 1.0f, 1.0f), InvalidFormatException);

    EXPECT_EQ(gameAudio().getBGM(), bgm.get());
    EXPECT_EQ(gameAudio().getBGS(), bgs.get());
    EXPECT_EQ(gameAudio().getME(), nullptr);
    EXPECT_EQ(failed->getPlayingState(), PlayingState::Stopped);
    run(0.05);
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Playing);
    EXPECT_EQ(bgs->getPlayingState(), PlayingState::Playing);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
}

TEST_F(GameAudioTest, BGMReplacedWithAFadeCrossfadesAndLetsTheOldOneGo)
{
    RefPtr<Sound> first(memorySound(toneWave(440, 1.0)));
    RefPtr<Sound> second(memorySound(toneWave(660, 1.0)));
    gameAudio().playBGMFromSound(first.get(), 1.0f, 1.0f, 0.0);
    run(0.1);
    gameAudio().playBGMFromSound(second.get(), 1.0f, 1.0f, 0.5);
    EXPECT_FALSE(first->isLoopEnabled());
    EXPECT_EQ(gameAudio().getReleaseListCount(), 1);
    const Signal out = run(0.7);
    // Each 0.1-s stretch: the old tone falls as the new one rises.
    double previousOld = 1.0;
    double previousNew = 0.0;
    for (int chunk = 0; chunk < 5; ++chunk) {
        const std::vector<float> part = slice(out, 0, chunk * 0.1, (chunk + 1) * 0.1);
        const double oldPower = Fixtures::tonePower(part, Rate, 440.0);
        const double newPower = Fixtures::tonePower(part, Rate, 660.0);
        EXPECT_LT(oldPower, previousOld) << chunk;
        EXPECT_GT(newPower, previousNew) << chunk;
        previousOld = oldPower;
        previousNew = newPower;
    }
    EXPECT_LT(Fixtures::tonePower(slice(out, 0, 0.52, 0.7), Rate, 440.0), 1e-4);
    EXPECT_EQ(first->getPlayingState(), PlayingState::Stopped);
    EXPECT_FLOAT_EQ(first->getVolume(), 1.0f);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
    EXPECT_EQ(first->getReferenceCount(), 2); // ours and the manager's
    EXPECT_EQ(gameAudio().getBGM(), second.get());
}

// Channel sounds made from memory have their players at once: those replaced
// before any of them was heard (a host replacing its music many times a
// second with a crossfade) stop at once instead of each being kept, decoded,
// for a fade out of nothing. The last one fades in.
TEST_F(GameAudioTest, ChannelSoundsReplacedBeforeTheyWereHeardAreNotKeptToFadeOut)
{
    for (const bool bgs : {false, true}) {
        SCOPED_TRACE(bgs ? "BGS" : "BGM");
        std::vector<Sound*> replaced;
        for (int i = 0; i < 20; ++i) {
            RefPtr<Sound> sound(memorySound(toneWave(440, 1.0)));
            ASSERT_NE(sound->getAudioPlayer(), nullptr);
            if (bgs) {
                gameAudio().playBGSFromSound(sound.get(), 1.0f, 1.0f, 30.0);
            } else {
                gameAudio().playBGMFromSound(sound.get(), 1.0f, 1.0f, 30.0);
            }
            replaced.push_back(sound.get());
        }
        replaced.pop_back();
        for (Sound* sound : replaced) {
            EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
        }
        EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
        const Signal out = run(0.5);
        EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(m_manager), 1);
        EXPECT_GT(rms(slice(out, 0, 0.3, 0.5)), rms(slice(out, 0, 0.0, 0.2)));
        if (bgs) {
            gameAudio().stopBGS(0.0);
        } else {
            gameAudio().stopBGM(0.0);
        }
        run(0.05);
    }
}

TEST_F(GameAudioTest, ReplayingTheCurrentBGMRestartsIt)
{
    RefPtr<Sound> bgm(memorySound(positionBgm()));
    gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.0);
    run(0.3);
    gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.5);
    const std::vector<Block> blocks = listen(1.0, bgm.get());
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Playing);
    EXPECT_TRUE(bgm->isLoopEnabled());
    EXPECT_NEAR(blocks.back().bgmGain, 1.0, 0.01);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
}

TEST_F(GameAudioTest, StopAndVolumeOperationsOnTheChannels)
{
    RefPtr<Sound> bgm(memorySound(toneWave(440, 1.0)));
    RefPtr<Sound> bgs(memorySound(toneWave(660, 1.0)));
    gameAudio().setBGMVolume(0.3f, 0.0);
    EXPECT_EQ(gameAudio().getBGM(), nullptr);
    gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.0);
    gameAudio().playBGSFromSound(bgs.get(), 1.0f, 1.0f, 0.3);
    EXPECT_FLOAT_EQ(bgs->getVolume(), 0.0f);
    run(0.4);
    EXPECT_FLOAT_EQ(bgs->getVolume(), 1.0f);
    gameAudio().setBGMVolume(0.3f, 0.0);
    run(0.01);
    EXPECT_FLOAT_EQ(bgm->getVolume(), 0.3f);

    // A faded stop keeps the BGM current, stopped, its volume restored.
    gameAudio().stopBGM(0.2);
    run(0.3);
    EXPECT_EQ(gameAudio().getBGM(), bgm.get());
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Stopped);
    EXPECT_FLOAT_EQ(bgm->getVolume(), 0.3f);
    gameAudio().stopBGM(0.0);
    EXPECT_EQ(gameAudio().getBGM(), nullptr);
    EXPECT_EQ(bgm->getReferenceCount(), 2); // ours and the manager's
    // An immediate BGS stop keeps it current.
    gameAudio().stopBGS(0.0);
    EXPECT_EQ(gameAudio().getBGS(), bgs.get());
    EXPECT_EQ(bgs->getPlayingState(), PlayingState::Stopped);
}

TEST_F(GameAudioTest, NullSoundsAreRefused)
{
    EXPECT_THROW(gameAudio().playBGMFromSound(nullptr, 1, 1, 0), ArgumentException);
    EXPECT_THROW(gameAudio().playBGSFromSound(nullptr, 1, 1, 0), ArgumentException);
    EXPECT_THROW(gameAudio().playMEFromSound(nullptr, 1, 1), ArgumentException);
    EXPECT_THROW(gameAudio().playSEFromSound(nullptr, 1, 1), ArgumentException);
}

TEST_F(GameAudioTest, EffectsOfOneFileShareOneDecodedBufferAndAreLetGoAfterTheirEnd)
{
    const auto path = writeFile("se.wav", toneWave(440, 0.2, 0.1));
    gameAudio().playSE(path.c_str(), 1.0f, 1.0f);
    RefPtr<AudioStream> stream(static_cast<AudioStream*>(
        m_manager->getCache()->findAndAddRef(CacheLookupKey(PathName(path.c_str())))));
    ASSERT_NE(stream.get(), nullptr);
    for (int i = 1; i < 5; ++i) {
        gameAudio().playSE(path.c_str(), 1.0f, 1.0f);
    }
    EXPECT_EQ(m_manager->getCache()->getInUseCount(), 1);
    while (!stream->checkLoaded()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const Signal out = run(0.3);
    // Five effects started in one pass: five times the level.
    EXPECT_NEAR(Fixtures::peak(slice(out, 0, 0.0, 0.2)), 0.5, 0.02);
    EXPECT_NE(stream->getDecoder()->getOnMemoryPcmBuffer(), nullptr);
    run(0.02);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
    EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(m_manager), 0);
}

TEST_F(GameAudioTest, EffectFromASoundPlaysACopyAfterTheNextPass)
{
    RefPtr<Sound> source(memorySound(toneWave(440, 0.1)));
    gameAudio().playSEFromSound(source.get(), 0.5f, 1.0f);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 1);
    const Signal out = run(0.2);
    EXPECT_NEAR(rms(slice(out, 0, 0.0, 0.1)), 0.5 * 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(source->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
    EXPECT_EQ(source->getReferenceCount(), 2); // ours and the manager's
}

TEST_F(GameAudioTest, ThreeDimensionalEffectsPanAndAttenuate)
{
    const auto path = writeFile("se.wav", toneWave(440, 0.3, 0.5));
    struct Heard {
        double left;
        double right;
    };
    auto hear = [&](const Vector3& position, float distance) {
        gameAudio().playSE3D(path.c_str(), position, distance, 1.0f, 1.0f);
        RefPtr<AudioStream> stream(static_cast<AudioStream*>(
            m_manager->getCache()->findAndAddRef(CacheLookupKey(PathName(path.c_str())))));
        while (!stream->checkLoaded()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const Signal out = run(0.4);
        return Heard{rms(slice(out, 0, 0.05, 0.25)), rms(slice(out, 1, 0.05, 0.25))};
    };
    const Heard right = hear(Vector3(2, 0, 0), 10);
    const Heard left = hear(Vector3(-2, 0, 0), 10);
    const Heard far = hear(Vector3(8, 0, 0), 10);
    EXPECT_GT(right.right, 2 * right.left);
    EXPECT_GT(left.left, 2 * left.right);
    EXPECT_NEAR(right.right, left.left, 0.01);
    EXPECT_LT(far.right, 0.7 * right.right);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
}

TEST_F(GameAudioTest, StopSEStopsTheEffectsOnly)
{
    RefPtr<Sound> bgm(memorySound(toneWave(440, 1.0)));
    RefPtr<Sound> effect(memorySound(toneWave(660, 1.0)));
    gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.0);
    gameAudio().playSEFromSound(effect.get(), 1.0f, 1.0f);
    run(0.05);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 1);
    gameAudio().stopSE();
    const Signal out = run(0.1);
    EXPECT_EQ(gameAudio().getReleaseListCount(), 0);
    EXPECT_EQ(bgm->getPlayingState(), PlayingState::Playing);
    EXPECT_LT(Fixtures::tonePower(slice(out, 0, 0.02, 0.1), Rate, 660.0), 1e-4);
    EXPECT_GT(Fixtures::tonePower(slice(out, 0, 0.02, 0.1), Rate, 440.0), 0.01);
}

TEST_F(GameAudioTest, FinalizeStopsEveryChannel)
{
    RefPtr<Sound> bgm(memorySound(toneWave(440, 1.0)));
    RefPtr<Sound> bgs(memorySound(toneWave(440, 1.0)));
    RefPtr<Sound> me(memorySound(meTone(1.0)));
    gameAudio().playBGMFromSound(bgm.get(), 1.0f, 1.0f, 0.0);
    gameAudio().playBGSFromSound(bgs.get(), 1.0f, 1.0f, 0.0);
    gameAudio().playMEFromSound(me.get(), 1.0f, 1.0f);
    gameAudio().playSEFromSound(bgm.get(), 1.0f, 1.0f);
    run(0.1);
    finalizeManager();
    for (Sound* sound : {bgm.get(), bgs.get(), me.get()}) {
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
        EXPECT_EQ(sound->getReferenceCount(), 1);
    }
}

} // namespace
} // namespace Nerova::AudioTests
