// The process-wide owner of MIDI playback: it holds the voice engine the
// synthesizers play into and prepares their performances. Preparing the
// first one loads the SoundFont, which takes a while, so modes 2 and 3 do
// it on a thread of its own; players that are told to play before it is
// done wait in the manager's list and are started by the device's next
// update.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Threading/DelegateThread.h>
#include <Nerova/Threading/EventFlag.h>
#include <Nerova/Threading/Mutex.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Nerova::Sys {
class MasteringVoice;
class MidiPerformance;
class VoiceEngine;
} // namespace Nerova::Sys

namespace Nerova {

struct DirectMusicInitSettings {
    /// The host's main window; required.
    void* window = nullptr;
    /// 0: no MIDI. 2 or 3: the first performance is prepared on the
    /// manager's own thread. 1 and any other value: at once.
    int mode = 2;
    /// Drives the synthesizers' reverb time.
    float reverbLevel = 0.75f;
    /// The engine the synthesizers play into (the PCM device's, so MIDI mixes
    /// with everything else); not owned, and it must outlive the manager.
    /// Null: the manager opens an engine of its own on the default output.
    Sys::VoiceEngine* voiceEngine = nullptr;
};

class DirectMusicManager : public NonCopyable {
public:
    /// A player waiting for a performance.
    class PlayerObject {
    public:
        /// Leaves the current manager's waiting list.
        virtual ~PlayerObject();
        /// The manager is ready: the player takes its performance (through
        /// takePerformance) and starts, unless it no longer wants to play.
        virtual void onPerformanceCreated() = 0;

    protected:
        /// Leaves the waiting list and waits until the manager has finished
        /// notifying this player. For the destructor of the derived class,
        /// which must not hold any lock the notification takes.
        void leaveWaitingList() noexcept;
    };

    /// Makes the instance when there is none and the mode is not 0.
    /// Raises what initialize raises (the instance is then not kept).
    static void create(const DirectMusicInitSettings& settings);
    static void destroyInstance();
    static DirectMusicManager* getInstance() noexcept { return s_instance.load(); }

    DirectMusicManager();
    /// Waits for the preparation thread, then lets the performances and the
    /// manager's own engine go.
    ~DirectMusicManager() override;

    /// A null window raises ArgumentException.
    void initialize(const DirectMusicInitSettings& settings);

    /// Null before the manager is ready. Otherwise the prepared performance
    /// the first time, a new one each time after; a performance that cannot
    /// be made (no SoundFont, no output) raises COMException with its cause.
    std::unique_ptr<Sys::MidiPerformance> takePerformance();

    /// Keeps a performance whose tune ended by itself until it has rung out
    /// (its player is gone); releaseRungOutPerformances lets it go then.
    void keepRingingOut(std::unique_ptr<Sys::MidiPerformance> performance);
    /// Lets go of the kept performances that have rung out. Once per
    /// polling pass, by the device's update.
    void releaseRungOutPerformances();
    int getRingingOutCount() const;

    void addWaitingPlayer(PlayerObject* player);
    void removeWaitingPlayer(PlayerObject* player);
    /// Hands performances to the waiting players in list order. Each player
    /// leaves the list before it is notified, so one that fails is not
    /// tried again and does not hold back the others; the first failure is
    /// raised once every player has had its turn.
    void startWaitingPlayers();
    int getWaitingPlayerCount() const;

    /// The first performance has been prepared (successfully or not).
    bool isReady() const { return m_readyFlag.isSet(); }
    void waitUntilReady() const { m_readyFlag.wait(); }

    void* getWindow() const { return m_window; }
    int getMode() const { return m_mode; }
    float getReverbLevel() const { return m_reverbLevel; }

    /// For tests: while a gate is set, the preparation thread waits for it
    /// before preparing, so a test can act while the manager is not ready.
    static void setPreparationGateForTesting(const Threading::EventFlag* gate) noexcept;

private:
    void initPerformance();
    void initThreadMain();
    /// A new performance into the engine, or the failure's status.
    std::int32_t createPerformance(std::unique_ptr<Sys::MidiPerformance>& performance);
    void forgetWaitingPlayer(PlayerObject* player, bool waitForNotification);

    static std::atomic<DirectMusicManager*> s_instance;
    static std::atomic<const Threading::EventFlag*> s_preparationGate;

    void* m_window = nullptr;
    int m_mode = 2;
    Sys::VoiceEngine* m_engine = nullptr;
    std::unique_ptr<Sys::VoiceEngine> m_ownEngine;
    Sys::MasteringVoice* m_ownMasteringVoice = nullptr;
    std::unique_ptr<Sys::MidiPerformance> m_preparedPerformance;
    Threading::DelegateThread m_initThread;
    Threading::EventFlag m_readyFlag;
    mutable Threading::Mutex m_mutex;
    Array<PlayerObject*> m_waitingPlayers;
    // Performances ringing out after their players went; under m_mutex.
    std::vector<std::unique_ptr<Sys::MidiPerformance>> m_ringingOut;
    float m_reverbLevel = 0.75f;

    // The player being notified right now, guarded by its own small lock
    // (never held while anything else is taken) so that a player's
    // destructor can wait for the notification to finish.
    std::mutex m_notifyMutex;
    std::condition_variable m_notifyDone;
    PlayerObject* m_notifiedPlayer = nullptr;
};

} // namespace Nerova
