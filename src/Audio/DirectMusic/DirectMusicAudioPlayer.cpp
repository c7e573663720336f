#include <Nerova/Audio/DirectMusic/DirectMusicAudioPlayer.h>

#include <Nerova/Audio/DirectMusic/DirectMusicSegment.h>
#include <Nerova/Audio/MidiDecoder.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

#include <NerovaSys/Midi/MidiPerformance.h>

namespace Nerova {

namespace {

DirectMusicManager* readyManager()
{
    DirectMusicManager* manager = DirectMusicManager::getInstance();
    return manager != nullptr && manager->isReady() ? manager : nullptr;
}

} // namespace

// Converts a tick of the file into music time by way of quarter notes: tick 960 at division 480 is
// two quarters, so the result is 2 * MusicTimePerQuarter.
std::uint32_t DirectMusicAudioPlayer::loopTickToMusicTime(std::uint32_t tick, std::uint32_t division)
{
    // A set top bit means the file counts in SMPTE frames, not in ticks per quarter, so there is
    // nothing to convert by; 0 puts the loop point at the beginning.
    if (division == 0 || (division & 0x8000) != 0) {
        return 0;
    }
    // Multiplied in 64 bits before dividing, to keep the precision and avoid overflow; a result
    // too large for 32 bits is clamped below.
    const std::uint64_t musicTime = std::uint64_t{tick} * MusicTimePerQuarter / division;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(musicTime, UINT32_MAX));
}

DirectMusicAudioPlayer::DirectMusicAudioPlayer(AudioDevice* device) : AudioPlayer(device) { }

DirectMusicAudioPlayer::~DirectMusicAudioPlayer()
{
    // Before anything goes: the device's update may be starting this player.
    leaveWaitingList();
    m_segment.reset();
}

void DirectMusicAudioPlayer::initializeDecoder(AudioDecoder* decoder, bool enable3D)
{
    Threading::MutexScopedLock lock(m_mutex);
    auto* midi = dynamic_cast<MidiDecoder*>(decoder);
    if (midi == nullptr) {
        NR_THROW(ArgumentException);
    }
    AudioPlayer::initializeDecoder(decoder, enable3D);
    m_midiDecoder = midi;
    // The decoder's pair is (loop tick, time division), not a range: (0, 0)
    // has the file's loop point converted when the tune starts.
    m_loopBegin = 0;
    m_loopLength = 0;
    m_midiDecoder->fillOnMemoryBuffer();
    // With no ready manager the segment is left for play or onPerformanceCreated to create.
    if (readyManager() != nullptr && !m_segment) {
        createSegment();
    }
}

void DirectMusicAudioPlayer::createSegment()
{
    DirectMusicManager* manager = DirectMusicManager::getInstance();
    if (manager == nullptr) {
        NR_THROW(InvalidOperationException);
    }
    std::unique_ptr<Sys::MidiPerformance> performance = manager->takePerformance();
    // Leaves the segment null, so callers must test it afterwards.
    if (!performance) {
        return;
    }
    m_segment.reset(
        new (MemoryFlag::Engine) DirectMusicSegment(manager, std::move(performance), m_midiDecoder));
    // A new synthesizer starts at its own defaults: it gets the player's.
    m_segment->setVolume(m_volume);
    // The clamped values of the base class are passed on, not the ones the host asked for.
    m_segment->setPitch(m_pitch);
}

void DirectMusicAudioPlayer::setVolume(float volume)
{
    Threading::MutexScopedLock lock(m_mutex);
    AudioPlayer::setVolume(volume);
    if (m_segment) {
        m_segment->setVolume(m_volume);
    }
}

void DirectMusicAudioPlayer::setPitch(float pitch)
{
    Threading::MutexScopedLock lock(m_mutex);
    AudioPlayer::setPitch(pitch);
    if (m_segment) {
        m_segment->setPitch(m_pitch);
    }
}

void DirectMusicAudioPlayer::setLoopRange(std::uint32_t begin, std::uint32_t length)
{
    Threading::MutexScopedLock lock(m_mutex);
    // Takes effect at the next start, when applyLoop hands it to the segment. Here (0, 0) stays as
    // it is until applyFileLoopPoint replaces it with the file's loop point.
    m_loopBegin = begin;
    m_loopLength = length;
}

bool DirectMusicAudioPlayer::isPlaying() const
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_playing;
}

bool DirectMusicAudioPlayer::isPausing() const
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_pausing;
}

PlayingState DirectMusicAudioPlayer::getPlayingState() const
{
    Threading::MutexScopedLock lock(m_mutex);
    return AudioPlayer::getPlayingState();
}

bool DirectMusicAudioPlayer::isWaitingForPerformance() const
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_waiting;
}

std::uint64_t DirectMusicAudioPlayer::getPlayedSamples() const
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_segment ? m_segment->getPlayPosition() : 0;
}

std::uint32_t DirectMusicAudioPlayer::getTotalLength() const
{
    Threading::MutexScopedLock lock(m_mutex);
    return m_segment ? m_segment->getLength() : 0;
}

const Vector3& DirectMusicAudioPlayer::getPosition() const
{
    static const Vector3 origin{};
    return origin;
}

void DirectMusicAudioPlayer::applyFileLoopPoint()
{
    // A range set by the host is kept; just (0, 0) is replaced. The length stays 0, since the file
    // gives a loop point but no end.
    if (m_loopBegin == 0 && m_loopLength == 0 && m_midiDecoder != nullptr) {
        std::uint32_t tick = 0;
        std::uint32_t division = 0;
        m_midiDecoder->getLoopRange(&tick, &division);
        m_loopBegin = loopTickToMusicTime(tick, division);
        m_loopLength = 0;
    }
}

void DirectMusicAudioPlayer::applyLoop()
{
    if (m_loopEnabled) {
        m_segment->setLoop(true, m_loopBegin, m_loopLength);
    } else {
        m_segment->setLoop(false, 0, 0);
    }
}

void DirectMusicAudioPlayer::play()
{
    Threading::MutexScopedLock lock(m_mutex);
    DirectMusicManager* manager = DirectMusicManager::getInstance();
    if (manager == nullptr) {
        NR_THROW(InvalidOperationException);
    }
    if (!manager->isReady()) {
        // The sound plays as far as anybody can tell; the update that finds
        // the manager ready makes it audible.
        manager->addWaitingPlayer(this);
        // Set together with the playing flag, so that pause and stop work on a waiting player as
        // on a sounding one.
        m_waiting = true;
        m_playing = true;
        m_pausing = false;
        m_pausedPosition = 0;
        return;
    }
    applyFileLoopPoint();
    playSegment();
}

void DirectMusicAudioPlayer::onPerformanceCreated()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_waiting) {
        // Stopped while it waited.
        return;
    }
    // Cleared before playSegment, whose stopSegment would otherwise try to take the player off the
    // waiting list.
    m_waiting = false;
    try {
        if (!m_segment) {
            createSegment();
        }
        applyFileLoopPoint();
        if (m_pausing) {
            // Paused while it waited: the resume plays from the beginning.
            if (m_segment) {
                // The resume in pause only sets the start point and plays, so the loop has to be
                // set here.
                applyLoop();
            }
            m_pausedPosition = 0;
            return;
        }
        playSegment();
    } catch (...) {
        // A failed start must not leave a player that reports playing forever.
        m_playing = false;
        m_pausing = false;
        throw;
    }
}

void DirectMusicAudioPlayer::playSegment()
{
    // Ends an earlier run or wait and clears both flags, so a play without a performance leaves
    // the player stopped.
    stopSegment();
    if (!m_segment) {
        createSegment();
    }
    if (!m_segment) {
        return;
    }
    applyLoop();
    // A pause leaves its position as the start point; a new play starts at
    // the beginning.
    m_segment->setStartPoint(0);
    m_segment->play();
    m_playing = true;
    m_pausing = false;
}

void DirectMusicAudioPlayer::stopSegment()
{
    if (m_waiting) {
        if (DirectMusicManager* manager = DirectMusicManager::getInstance()) {
            manager->removeWaitingPlayer(this);
        }
        m_waiting = false;
    }
    if (m_segment) {
        m_segment->stop();
    }
    m_playing = false;
    m_pausing = false;
}

void DirectMusicAudioPlayer::stop()
{
    Threading::MutexScopedLock lock(m_mutex);
    stopSegment();
}

void DirectMusicAudioPlayer::pause(bool pause)
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_playing) {
        return;
    }
    if (pause && !m_pausing) {
        // A pause is a pause: the music glides out and the synthesizer
        // keeps every note and controller as it was.
        m_pausedPosition = m_segment ? m_segment->getPlayPosition() : 0;
        if (m_segment) {
            m_segment->pause();
        }
        m_pausing = true;
    } else if (!pause && m_pausing) {
        m_pausing = false;
        if (!m_segment) {
            return;
        }
        if (m_segment->isPaused()) {
            m_segment->resume();
        } else {
            // Paused before it ever played (it waited for the manager):
            // it starts from the paused position.
            m_segment->setStartPoint(m_pausedPosition);
            m_segment->play();
        }
    }
}

bool DirectMusicAudioPlayer::polling()
{
    Threading::MutexScopedLock lock(m_mutex);
    if (!m_playing) {
        return false;
    }
    if (m_pausing || m_loopEnabled) {
        return true;
    }
    if (!m_segment || m_segment->isPlaying()) {
        return true;
    }
    if (m_segment->getPlayPosition() >= m_segment->getLength()) {
        // The tune has reached its end: the sound is stopped, while the
        // release of its last notes rings out to silence by itself.
        m_playing = false;
        m_pausing = false;
        return false;
    }
    return true;
}

} // namespace Nerova
