#include <Nerova/Audio/DirectMusic/DirectMusicSegment.h>

#include "../AudioFailure.h"

#include <Nerova/Audio/DirectMusic/DirectMusicManager.h>
#include <Nerova/Audio/MidiDecoder.h>

#include <NerovaSys/Midi/MidiPerformance.h>
#include <NerovaSys/Midi/MidiReverb.h>
#include <NerovaSys/Midi/MidiSegment.h>

#include <algorithm>
#include <cmath>

namespace Nerova {

namespace {

// The quietest master volume: the synthesizer is silent there.
constexpr std::int32_t SilentVolume = -9600;

// The MIDI layer has a sentence for each of its statuses: it becomes the
// message, so that the host's last error says what went wrong.
void check(Sys::MidiResult result, std::source_location where = std::source_location::current())
{
    CheckAudioResult(result, Sys::midiResultText(result), where);
}

} // namespace

std::int32_t DirectMusicSegment::masterVolumeFor(float volume)
{
    const std::int32_t v = std::isfinite(volume) ? static_cast<std::int32_t>(volume * 100.0f) : 0;
    // The curve below ends at -48 dB, which is still audible: a sound faded
    // out to 0 must really go quiet.
    if (v <= 0) {
        return SilentVolume;
    }
    const std::int32_t a = (100 - v) * 70 / 100;
    return std::min(100 - a * a, 100);
}

std::uint32_t DirectMusicSegment::frequencyFor(float pitch)
{
    const std::uint32_t p = std::isfinite(pitch) && pitch > 0.0f
        ? static_cast<std::uint32_t>(std::min(pitch, 1000.0f) * 100.0f)
        : 0;
    const std::uint32_t hertz = p * NominalFrequency / 100;
    return std::clamp(hertz, Sys::MidiPerformance::MinFrequency, Sys::MidiPerformance::MaxFrequency);
}

float DirectMusicSegment::reverbTimeFor(float reverbLevel)
{
    const float t = std::isfinite(reverbLevel) ? std::max(reverbLevel, 1.0f) : 1.0f;
    return std::min(0.001f + (800.0f - 0.001f) * t, LongestReverbTimeMs);
}

DirectMusicSegment::DirectMusicSegment(
    DirectMusicManager* manager, std::unique_ptr<Sys::MidiPerformance> performance, MidiDecoder* decoder) :
    m_manager(manager),
    m_performance(std::move(performance))
{
    if (!m_performance) {
        return;
    }
    Sys::MidiReverb reverb;
    reverb.inputGainDb = 0.0f;
    reverb.mixDb = 0.0f;
    reverb.timeMs = reverbTimeFor(manager ? manager->getReverbLevel() : 0.0f);
    reverb.highFrequencyRatio = 0.001f;
    check(m_performance->setReverb(reverb));

    const ByteBuffer& image = decoder->getFileImage();
    check(Sys::MidiSegment::load(image.getConstData(), decoder->getSourceDataSize(), m_segment));
    check(m_performance->setFrequency(NominalFrequency));
}

DirectMusicSegment::~DirectMusicSegment()
{
    // A tune that ended by itself is still heard until its last notes have
    // died away (a jingle's tail, after its sound has been let go): the
    // manager keeps the performance until then. The performance holds what
    // it plays, so the tune itself may go.
    if (m_performance && m_manager != nullptr && m_performance->isRingingOut()) {
        m_manager->keepRingingOut(std::move(m_performance));
    }
    stop();
    // The performance destroys its voice, so the mixer stops rendering it
    // before the tune goes.
    m_performance.reset();
    m_segment.reset();
}

void DirectMusicSegment::play()
{
    if (!m_performance || !m_segment) {
        return;
    }
    stop();
    check(m_performance->play(*m_segment));
}

void DirectMusicSegment::stop()
{
    if (m_performance) {
        m_performance->stop();
    }
}

void DirectMusicSegment::pause()
{
    if (m_performance) {
        m_performance->pause();
    }
}

void DirectMusicSegment::resume()
{
    if (m_performance) {
        check(m_performance->resume());
    }
}

bool DirectMusicSegment::isPaused() const { return m_performance && m_performance->isPaused(); }

void DirectMusicSegment::setLoop(bool enabled, std::uint32_t begin, std::uint32_t length)
{
    if (!m_segment) {
        return;
    }
    if (!enabled) {
        check(m_segment->setLoopPoints(0, 0));
        m_segment->setRepeats(0);
        return;
    }
    if (length == 0) {
        // A loop point at or after the end (a file's control change 111 on
        // its very last tick) would refuse to play at all: loop the whole
        // tune instead.
        const std::uint64_t start = begin < m_segment->getLength() ? begin : 0;
        check(m_segment->setLoopPoints(start, 0));
    } else {
        check(m_segment->setLoopPoints(begin, std::uint64_t{begin} + length));
    }
    m_segment->setRepeats(Sys::MidiPlaySettings::RepeatForever);
}

void DirectMusicSegment::setPitch(float pitch)
{
    if (m_performance) {
        check(m_performance->setFrequency(frequencyFor(pitch)));
    }
}

void DirectMusicSegment::setVolume(float volume)
{
    if (m_performance) {
        m_performance->setMasterVolume(masterVolumeFor(volume));
    }
}

void DirectMusicSegment::setStartPoint(std::uint32_t musicTime)
{
    if (!m_segment) {
        return;
    }
    if (musicTime >= m_segment->getLength()) {
        musicTime = 0;
    }
    check(m_segment->setStartPoint(musicTime));
}

std::uint32_t DirectMusicSegment::getPlayPosition() const
{
    if (!m_performance) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(m_performance->getPosition(), UINT32_MAX));
}

std::uint32_t DirectMusicSegment::getLength() const
{
    if (!m_segment) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(m_segment->getLength(), UINT32_MAX));
}

bool DirectMusicSegment::isPlaying() const { return m_performance && m_performance->isPlaying(); }

} // namespace Nerova
