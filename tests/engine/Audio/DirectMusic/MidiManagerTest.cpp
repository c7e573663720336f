// The MIDI manager's modes, the players that wait for its first
// performance, and MIDI on a machine without a SoundFont.
#include "MidiPlaybackSupport.h"

#include <Nerova/Audio/DirectMusic/DirectMusicSegment.h>

#include <NerovaSys/Midi/MidiPerformance.h>
#include <NerovaSys/Midi/MidiResult.h>
#include <NerovaSys/Midi/MidiTestHooks.h>
#include <NerovaSys/Window/ComApartment.h>

#include <thread>

namespace Nerova::Test {
namespace {

// Drives the MIDI device through its start modes and checks when a player gets its segment. With a
// manager that is ready at once, the segment comes with the player; in modes 2 and 3 a background
// thread prepares, and a player asked to play meanwhile is listed as waiting until a device update
// after readiness starts it. The tests hold that thread with a gate, so they can act on waiting
// players first, then open it and update. The manager is a singleton living with the rig's device,
// so one rig must end before the next begins.
TEST(MidiManager, ModeZeroMakesNoManagerAndNoPlayer)
{
    // The rig does not call initialize for mode 0, so the device asked for a player below has
    // never been initialized.
    MidiRig rig(0);
    EXPECT_EQ(DirectMusicManager::getInstance(), nullptr);
    try {
        rig.device().createAudioPlayer(nullptr, false, SoundPlayingMode::Midi);
        ADD_FAILURE() << "no exception";
    } catch (const InvalidOperationException& e) {
        // The source name shows that the device itself refused, not something deeper that failed
        // for lack of a manager.
        EXPECT_EQ(sourceOf(e), "src/Audio/DirectMusic/DirectMusicAudioDevice.cpp");
    }
}

TEST(MidiManager, OtherPlayerTypesAreNotMade)
{
    MidiRig rig;
    for (SoundPlayingMode type :
        {SoundPlayingMode::Auto, SoundPlayingMode::OnMemory, SoundPlayingMode::Streaming}) {
        // An unsupported type gives null, not an exception, even with a working manager; Auto is
        // not taken to mean MIDI.
        EXPECT_EQ(rig.device().createAudioPlayer(nullptr, false, type), nullptr);
    }
}

TEST(MidiManager, ModeOtherThanZeroNeedsAWindow)
{
    for (int mode : {1, 2, 3, 5, -1}) {
        SCOPED_TRACE(mode);
        // A bare device is used because the rig passes itself as the window, and here the window
        // must be null.
        RefPtr<DirectMusicAudioDevice> device(new (MemoryFlag::Engine) DirectMusicAudioDevice());
        EXPECT_THROW(device->initialize(mode, nullptr, 0.75f), ArgumentException);
        // Checked while the device is still alive: the failed initialize itself must leave no
        // singleton behind.
        EXPECT_EQ(DirectMusicManager::getInstance(), nullptr);
    }
}

TEST(MidiManager, ModeOneAndOthersPrepareAtOnce)
{
    // 4 and -7 stand for values without a meaning of their own; they behave like 1.
    for (int mode : {1, 4, -7}) {
        SCOPED_TRACE(mode);
        MidiRig rig(mode);
        ASSERT_NE(DirectMusicManager::getInstance(), nullptr);
        EXPECT_TRUE(rig.manager().isReady());
        auto& player = rig.player(fluteMelody({69, 69}));
        // Ready: the segment is made with the player.
        ASSERT_NE(player.getSegment(), nullptr);
        // Two beats of 480 ticks at 768 music time units a beat: 2 * 768 = 1536.
        EXPECT_EQ(player.getTotalLength(), 1536u);
        player.play();
        // The first note sounds for 400 of 480 ticks, about 0.417 s, so the window from 0.1 to 0.3
        // s lies inside it.
        EXPECT_GT(rmsOf(rig.render(0.3), 0.1, 0.2), 0.01);
    }
    EXPECT_EQ(DirectMusicManager::getInstance(), nullptr);
}

TEST(MidiManager, ModesTwoAndThreeStartWaitingPlayersAtTheFirstUpdateAfterReady)
{
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        // The gate comes before the rig: it must be installed when the manager starts its thread,
        // and it must outlive the rig, whose destructor releases it.
        PreparationGate gate;
        MidiRig rig(mode, 0.75f, &gate);
        EXPECT_FALSE(rig.manager().isReady());
        auto& first = rig.player(fluteMelody({69, 69}));
        EXPECT_EQ(first.getSegment(), nullptr);
        first.play();
        EXPECT_TRUE(first.isWaitingForPerformance());
        // To the host a waiting player already counts as playing, though it has no segment yet.
        EXPECT_EQ(first.getPlayingState(), PlayingState::Playing);
        EXPECT_TRUE(first.polling());
        // An update before readiness must leave the player waiting.
        rig.device().update();
        EXPECT_EQ(first.getSegment(), nullptr);

        gate.open(rig.manager());
        // Readiness alone starts nothing; the sound needs the update that follows.
        EXPECT_TRUE(silentFrom(rig.render(0.1), 0));
        rig.device().update();
        ASSERT_NE(first.getSegment(), nullptr);
        EXPECT_FALSE(first.isWaitingForPerformance());
        EXPECT_EQ(rig.manager().getWaitingPlayerCount(), 0);
        EXPECT_GT(rmsOf(rig.render(0.3), 0.1, 0.2), 0.01);

        // Each later player gets a synthesizer of its own.
        auto& second = rig.player(fluteMelody({76}));
        ASSERT_NE(second.getSegment(), nullptr);
        EXPECT_NE(second.getSegment()->getPerformance(), first.getSegment()->getPerformance());
    }
}

TEST(MidiManager, PreparationThreadLeavesItsApartment)
{
    // Compared with the depth found here, not with zero, since other code in the process may hold
    // apartments too.
    const int before = Sys::ComApartment::processDepth();
    {
        MidiRig rig(2);
        rig.manager().waitUntilReady();
    }
    EXPECT_EQ(Sys::ComApartment::processDepth(), before);
}

TEST(MidiManager, WaitingPlayerObeysStopAndPause)
{
    PreparationGate gate;
    MidiRig rig(2, 0.75f, &gate);
    auto& stopped = rig.player(fluteMelody({69, 69}));
    auto& paused = rig.player(fluteMelody({76, 76}));
    stopped.play();
    stopped.stop();
    EXPECT_EQ(stopped.getPlayingState(), PlayingState::Stopped);
    paused.play();
    paused.pause(true);
    EXPECT_EQ(paused.getPlayingState(), PlayingState::Paused);
    // Stop takes a player off the waiting list, while pause leaves it there.
    EXPECT_EQ(rig.manager().getWaitingPlayerCount(), 1);

    gate.open(rig.manager());
    rig.device().update();
    EXPECT_FALSE(stopped.polling());
    EXPECT_TRUE(paused.polling());
    EXPECT_TRUE(silentFrom(rig.render(0.3), 0));

    // The resume plays the paused tune from its beginning.
    paused.pause(false);
    const auto out = rig.render(0.3);
    EXPECT_NEAR(dominantHz(out, 0.05, 0.2), keyHz(76), 8);
    // 0.3 s is about 461 units; time spent waiting or paused does not count.
    EXPECT_NEAR(static_cast<double>(paused.getPlayedSamples()), 0.3 * MusicTimePerSecond, 40);
}

TEST(MidiManager, DestroyedWaitingPlayerLeavesTheList)
{
    PreparationGate gate;
    MidiRig rig(2, 0.75f, &gate);
    {
        // Built by hand because rig.player would keep a reference until the rig ends, and the
        // player must die with this block.
        RefPtr<DirectMusicAudioPlayer> player(new (MemoryFlag::Engine) DirectMusicAudioPlayer(&rig.device()));
        auto decoder = attached<MidiDecoder>(fluteMelody({69}));
        player->initializeDecoder(decoder.get(), false);
        player->play();
        EXPECT_EQ(rig.manager().getWaitingPlayerCount(), 1);
    }
    EXPECT_EQ(rig.manager().getWaitingPlayerCount(), 0);
    gate.open(rig.manager());
    // An entry left in the list would make this update reach a destroyed player.
    EXPECT_NO_THROW(rig.device().update());
}

TEST(MidiManager, FailingWaitingPlayerStopsAloneAndOthersAreNotRestarted)
{
    PreparationGate gate;
    MidiRig rig(2, 0.75f, &gate);
    auto& before = rig.player(fluteMelody({69, 69, 69, 69}));
    // A decoder never attached has no file image: its segment cannot load.
    RefPtr<DirectMusicAudioPlayer> broken(new (MemoryFlag::Engine) DirectMusicAudioPlayer(&rig.device()));
    RefPtr<MidiDecoder> empty(new (MemoryFlag::Engine) MidiDecoder);
    broken->initializeDecoder(empty.get(), false);
    rig.keep(broken);
    auto& after = rig.player(fluteMelody({76, 76, 76, 76}));
    // The broken player is played between the two good ones, so a start loop that gave up at the
    // failure would leave one of them waiting.
    for (DirectMusicAudioPlayer* p : {&before, broken.get(), &after}) {
        p->play();
    }
    gate.open(rig.manager());
    // The error reaches the caller, yet this same call must have started both other players.
    EXPECT_THROW(rig.device().update(), COMException);
    EXPECT_EQ(broken->getPlayingState(), PlayingState::Stopped);
    EXPECT_FALSE(broken->polling());
    for (DirectMusicAudioPlayer* p : {&before, &after}) {
        EXPECT_EQ(p->getPlayingState(), PlayingState::Playing);
        ASSERT_NE(p->getSegment(), nullptr);
    }
    EXPECT_EQ(rig.manager().getWaitingPlayerCount(), 0);

    rig.render(0.5);
    // With 0.5 s rendered on each side of this update, a continuing tune stands at 1536 units; one
    // restarted here would stand at only 768.
    EXPECT_NO_THROW(rig.device().update());
    rig.render(0.5);
    // Still going from the first start, not started again by the update.
    EXPECT_NEAR(static_cast<double>(before.getPlayedSamples()), MusicTimePerSecond, 40);
    EXPECT_NEAR(static_cast<double>(after.getPlayedSamples()), MusicTimePerSecond, 40);
}

TEST(MidiManager, HostCallsAndTheDeviceUpdateMeetSafely)
{
    // A host thread plays, pauses and stops players while the polling
    // thread's updates start the waiting ones; afterwards every player is
    // consistent: listed exactly when it says it waits.
    PreparationGate gate;
    MidiRig rig(2, 0.75f, &gate);
    std::vector<DirectMusicAudioPlayer*> players;
    for (uint8_t key = 60; key < 66; ++key) {
        players.push_back(&rig.player(fluteMelody({key, key})));
    }
    std::thread host([&] {
        for (int round = 0; round < 40; ++round) {
            for (size_t i = 0; i < players.size(); ++i) {
                // Each player cycles through play, pause, resume and stop, one step apart from its
                // neighbour. In the last round, 39, player 0 gets (39 + 0) % 4 = 3, a stop, and
                // player 1 gets 0, a play, so the final check meets both stopped and active
                // players.
                switch ((round + i) % 4) {
                case 0:
                    players[i]->play();
                    break;
                case 1:
                    players[i]->pause(true);
                    break;
                case 2:
                    players[i]->pause(false);
                    break;
                default:
                    players[i]->stop();
                    break;
                }
                players[i]->setVolume(0.5f);
            }
        }
    });
    std::thread polling([&] {
        // Opened from this thread so that readiness arrives while the host thread may already be
        // making calls.
        gate.open(rig.manager());
        for (int pass = 0; pass < 200; ++pass) {
            rig.device().update();
            for (DirectMusicAudioPlayer* p : players) {
                p->polling();
            }
        }
    });
    host.join();
    polling.join();
    // Both threads are done, so this last update starts whatever the host left waiting.
    rig.device().update();
    int waiting = 0;
    for (DirectMusicAudioPlayer* p : players) {
        waiting += p->isWaitingForPerformance() ? 1 : 0;
        // Once ready, a player that plays or pauses has its synthesizer.
        if (p->getPlayingState() != PlayingState::Stopped) {
            EXPECT_NE(p->getSegment(), nullptr);
        }
    }
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(rig.manager().getWaitingPlayerCount(), 0);
}

bool mentionsMissingSoundFont(const COMException& e)
{
    const std::string text = messageOf(e);
    // The result code serves callers and the text serves readers of the message; both must name
    // the cause.
    return e.getResult() == Sys::MidiStatus::NoSoundFont &&
        text.find(Sys::midiResultText(Sys::MidiStatus::NoSoundFont)) != std::string::npos;
}

TEST(MidiManager, WithoutSoundFontPlayersFailClearlyAndTheRestWorks)
{
    Sys::MidiTestHooks::setSoundFontFolder("/nonexistent/nerova-test-soundfonts");
    {
        MidiRig rig(1);
        // Ready means that preparation has ended, not that a SoundFont was found; the failure
        // shows when a player needs its synthesizer.
        EXPECT_TRUE(rig.manager().isReady());
        try {
            rig.player(fluteMelody({69}));
            ADD_FAILURE() << "no exception";
        } catch (const COMException& e) {
            EXPECT_TRUE(mentionsMissingSoundFont(e)) << messageOf(e);
        }
    }
    {
        PreparationGate gate;
        MidiRig rig(2, 0.75f, &gate);
        auto& player = rig.player(fluteMelody({69}));
        player.play();
        gate.open(rig.manager());
        try {
            // In mode 2 creating and playing succeed, so the error can only surface at the update
            // that starts the player.
            rig.device().update();
            ADD_FAILURE() << "no exception";
        } catch (const COMException& e) {
            EXPECT_TRUE(mentionsMissingSoundFont(e)) << messageOf(e);
        }
        EXPECT_EQ(player.getPlayingState(), PlayingState::Stopped);
        // The failed player has left the list, so a later update neither retries it nor throws
        // again.
        EXPECT_NO_THROW(rig.device().update());
    }
    // The override outlives the rigs above, so it must be cleared before the next manager is made.
    Sys::MidiTestHooks::clearSoundFontFolder();

    // The decoder and a new manager work as before.
    MidiRig rig(1);
    auto& player = rig.player(fluteMelody({69, 69}));
    player.play();
    EXPECT_NEAR(dominantHz(rig.render(0.4), 0.05, 0.3), keyHz(69), 5);
}

} // namespace
} // namespace Nerova::Test
