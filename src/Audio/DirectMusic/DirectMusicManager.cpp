/*
 * Keeps one shared manager that prepares a MIDI performance ahead of use and hands performances to
 * players. Preparation fills a single slot and then raises the ready flag; takePerformance()
 * empties that slot first and afterwards creates performances on demand. Players that came too
 * early wait in a list, which startWaitingPlayers() drains from the front. m_mutex guards the
 * slot, the waiting list and the performances still ringing out, while m_notifyMutex guards the
 * player being notified; where both are held, m_mutex is taken first.
 */
#include <Nerova/Audio/DirectMusic/DirectMusicManager.h>

#include "../AudioFailure.h"

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Log/Logger.h>

#include <NerovaSys/Audio/VoiceEngine.h>
#include <NerovaSys/Midi/MidiPerformance.h>
#include <NerovaSys/Window/ComApartmentScope.h>

#include <exception>

namespace Nerova {

std::atomic<DirectMusicManager*> DirectMusicManager::s_instance{nullptr};
std::atomic<const Threading::EventFlag*> DirectMusicManager::s_preparationGate{nullptr};

DirectMusicManager::PlayerObject::~PlayerObject() { leaveWaitingList(); }

void DirectMusicManager::PlayerObject::leaveWaitingList() noexcept
{
    if (DirectMusicManager* manager = DirectMusicManager::getInstance()) {
        manager->forgetWaitingPlayer(this, true);
    }
}

void DirectMusicManager::create(const DirectMusicInitSettings& settings)
{
    // Mode 0 means no manager at all, and a second call leaves the existing one with its first
    // settings.
    if (getInstance() != nullptr || settings.mode == 0) {
        return;
    }
    std::unique_ptr<DirectMusicManager> manager(new (MemoryFlag::Engine) DirectMusicManager());
    manager->initialize(settings);
    // Published only once initialize() has returned: if that throws, as for a null window, the
    // unique_ptr deletes the manager and no instance appears. The preparation thread may already
    // run by now, so it works through its own object, not through getInstance().
    s_instance.store(manager.release());
}

// The pointer is cleared before the destructor starts, so a player leaving during the teardown
// finds no manager to call.
void DirectMusicManager::destroyInstance() { delete s_instance.exchange(nullptr); }

void DirectMusicManager::setPreparationGateForTesting(const Threading::EventFlag* gate) noexcept
{
    s_preparationGate.store(gate);
}

DirectMusicManager::DirectMusicManager() = default;

DirectMusicManager::~DirectMusicManager()
{
    // The thread uses the engine and the mutex, so it has to end before any member is torn down.
    if (m_initThread.isRunning()) {
        try {
            m_initThread.wait();
        } catch (...) {
            // The preparation reports nothing; what its thread left is dropped.
        }
    }
    // Performances play into the engine: they go first (what still rings
    // out glides out).
    m_ringingOut.clear();
    m_preparedPerformance.reset();
    if (m_ownMasteringVoice != nullptr) {
        m_ownMasteringVoice->destroy();
        m_ownMasteringVoice = nullptr;
    }
    m_ownEngine.reset();
}

void DirectMusicManager::initialize(const DirectMusicInitSettings& settings)
{
    if (settings.window == nullptr) {
        NR_THROW(ArgumentException);
    }
    m_window = settings.window;
    m_mode = settings.mode;
    m_reverbLevel = settings.reverbLevel;

    m_engine = settings.voiceEngine;
    if (m_engine == nullptr) {
        // Without the PCM device's engine the music needs an output of its
        // own. When none opens, every performance fails and says so.
        std::unique_ptr<Sys::VoiceEngine> engine;
        Sys::MasteringVoice* master = nullptr;
        // The engine is kept only if its mastering voice opens too; otherwise the local pointer
        // drops it and m_engine stays null, which createPerformance() answers with VoiceFailed.
        if (!Sys::audioFailed(Sys::VoiceEngine::create(engine)) &&
            !Sys::audioFailed(engine->createMasteringVoice(&master))) {
            m_ownEngine = std::move(engine);
            m_ownMasteringVoice = master;
            m_engine = m_ownEngine.get();
        }
    }

    // Comes last because the thread reads m_engine. Modes 2 and 3 return at once; any other mode
    // prepares on the caller's thread.
    if (m_mode == 2 || m_mode == 3) {
        m_initThread.start(Delegate<void()>(this, &DirectMusicManager::initThreadMain));
    } else {
        initPerformance();
    }
}

std::int32_t DirectMusicManager::createPerformance(std::unique_ptr<Sys::MidiPerformance>& performance)
{
    if (m_engine == nullptr) {
        return Sys::MidiStatus::VoiceFailed;
    }
    return Sys::MidiPerformance::create(*m_engine, performance);
}

void DirectMusicManager::initThreadMain()
{
    Sys::ComApartmentScope apartment;
    if (const Threading::EventFlag* gate = s_preparationGate.load()) {
        gate->wait();
    }
    initPerformance();
}

void DirectMusicManager::initPerformance()
{
    Logger::writeLine("initialize IDirectMusicPerformance8 ...");
    // A failure is not reported here: the first player asks again and
    // raises what it meets.
    std::unique_ptr<Sys::MidiPerformance> performance;
    try {
        createPerformance(performance);
    } catch (...) {
        performance.reset();
    }
    Logger::writeLine("lock IDirectMusicPerformance8");
    {
        Threading::MutexScopedLock lock(m_mutex);
        m_preparedPerformance = std::move(performance);
    }
    // Set after the slot is filled, and after a failure too: an empty slot only means that
    // takePerformance() creates one itself.
    m_readyFlag.set();
    Logger::writeLine("success initialize IDirectMusicPerformance8");
}

// Null means that preparation is not over yet; a failed creation raises an exception instead.
std::unique_ptr<Sys::MidiPerformance> DirectMusicManager::takePerformance()
{
    if (!isReady()) {
        return nullptr;
    }
    Threading::MutexScopedLock lock(m_mutex);
    if (m_preparedPerformance) {
        // The move leaves the slot null, so of three callers the first gets the prepared
        // performance and the other two get new ones.
        return std::move(m_preparedPerformance);
    }
    std::unique_ptr<Sys::MidiPerformance> performance;
    const std::int32_t result = createPerformance(performance);
    CheckAudioResult(result, Sys::midiResultText(result));
    return performance;
}

void DirectMusicManager::keepRingingOut(std::unique_ptr<Sys::MidiPerformance> performance)
{
    Threading::MutexScopedLock lock(m_mutex);
    m_ringingOut.push_back(std::move(performance));
}

void DirectMusicManager::releaseRungOutPerformances()
{
    std::vector<std::unique_ptr<Sys::MidiPerformance>> done;
    {
        Threading::MutexScopedLock lock(m_mutex);
        for (auto it = m_ringingOut.begin(); it != m_ringingOut.end();) {
            if ((*it)->hasEnded()) {
                done.push_back(std::move(*it));
                // erase() returns the next element, so only the other branch advances.
                it = m_ringingOut.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Deleted outside the lock: deleting a performance waits for the mixer.
}

int DirectMusicManager::getRingingOutCount() const
{
    Threading::MutexScopedLock lock(m_mutex);
    return static_cast<int>(m_ringingOut.size());
}

void DirectMusicManager::addWaitingPlayer(PlayerObject* player)
{
    Threading::MutexScopedLock lock(m_mutex);
    for (PlayerObject* listed : m_waitingPlayers) {
        if (listed == player) {
            return;
        }
    }
    m_waitingPlayers.add(player);
}

void DirectMusicManager::removeWaitingPlayer(PlayerObject* player) { forgetWaitingPlayer(player, false); }

// The player is unlisted first, so no new notification can begin, and then a running one is waited
// for. Waiting from inside the player's own onPerformanceCreated() would never end, because the
// mark is cleared only after that returns.
void DirectMusicManager::forgetWaitingPlayer(PlayerObject* player, bool waitForNotification)
{
    {
        Threading::MutexScopedLock lock(m_mutex);
        m_waitingPlayers.remove(player);
    }
    if (waitForNotification) {
        std::unique_lock<std::mutex> lock(m_notifyMutex);
        m_notifyDone.wait(lock, [&] { return m_notifiedPlayer != player; });
    }
}

int DirectMusicManager::getWaitingPlayerCount() const
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_waitingPlayers.getCount();
}

void DirectMusicManager::startWaitingPlayers()
{
    if (!isReady()) {
        return;
    }
    std::exception_ptr firstFailure;
    // The lock is retaken for each player, so listings and removals made during a callback count.
    // There is one slot for the notified player, so only one thread at a time may run this loop.
    for (;;) {
        PlayerObject* player = nullptr;
        {
            Threading::MutexScopedLock lock(m_mutex);
            if (m_waitingPlayers.isEmpty()) {
                break;
            }
            player = m_waitingPlayers[0];
            m_waitingPlayers.removeAt(0);
            // Marked while m_mutex is still held: otherwise forgetWaitingPlayer() could find the
            // player neither listed nor notified, and return just before its callback starts.
            std::lock_guard<std::mutex> notifying(m_notifyMutex);
            m_notifiedPlayer = player;
        }
        // Not under the manager's lock: the player takes its own lock, and
        // a host thread may hold that one while it asks the manager to list
        // the player.
        try {
            player->onPerformanceCreated();
        } catch (...) {
            // A failure does not stop the round: if the first and third of three players throw,
            // all three are still called and the first exception is raised at the end.
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
        {
            std::lock_guard<std::mutex> notifying(m_notifyMutex);
            m_notifiedPlayer = nullptr;
        }
        m_notifyDone.notify_all();
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

} // namespace Nerova
