#include <NerovaSys/Midi/MidiSequencer.h>

#include <algorithm>

namespace Nerova::Sys {

namespace {

using Wide = unsigned __int128;

constexpr uint64_t MicrosecondsPerSecond = 1000000;

// Messages that change a channel's state rather than sound a note, and so
// are played again when starting past them.
bool isStateMessage(const MidiEvent& event)
{
    switch (event.status & 0xF0) {
    case 0xB0:
        // mode messages that silence or switch modes are moments, not state;
        // reset-all-controllers (121) is state and stays
        return event.data1 != 120 && event.data1 < 123;
    case 0xC0:
    case 0xD0:
    case 0xE0:
        return true;
    default:
        return false; // notes and polyphonic pressure
    }
}

bool isNoteOff(const MidiEvent& event)
{
    const uint8_t kind = event.status & 0xF0;
    return event.kind == MidiEvent::Kind::Channel && (kind == 0x80 || (kind == 0x90 && event.data2 == 0));
}

} // namespace

// The notes sounding at a point of the piece, followed event by event up to
// it: held by their key, or released while the channel's sustain pedal was
// down and so still ringing.
class MidiSequencer::SoundingNotes {
public:
    void follow(const MidiEvent& event, size_t index)
    {
        if (event.kind != MidiEvent::Kind::Channel) return;
        const uint8_t channel = event.status & 0x0F;
        switch (event.status & 0xF0) {
        case 0x90:
            if (event.data2 != 0) {
                at(channel, event.data1) = Note{State::Held, index};
                break;
            }
            [[fallthrough]];
        case 0x80: {
            Note& note = at(channel, event.data1);
            if (note.state == State::Held) note.state = m_pedal[channel] ? State::Sustained : State::Off;
            break;
        }
        case 0xB0:
            if (event.data1 == 64 || event.data1 == 121) {
                m_pedal[channel] = event.data1 == 64 && event.data2 >= 64;
                if (!m_pedal[channel]) clear(channel, State::Sustained);
            } else if (event.data1 == 120 || event.data1 >= 123) {
                // all sound or all notes off, and the mode changes that imply it
                clear(channel, State::Held);
                clear(channel, State::Sustained);
            }
            break;
        default:
            break;
        }
    }

    // Sounds the notes again in the order they began, after the channel state
    // has been played: a sustained one is released at once, so that the
    // pedal holds it and lets it go as it would have.
    void replay(const std::vector<MidiEvent>& events, MidiEventSink& sink) const
    {
        std::vector<const Note*> order;
        for (const Note& note : m_notes)
            if (note.state != State::Off) order.push_back(&note);
        std::sort(
            order.begin(), order.end(), [](const Note* a, const Note* b) { return a->noteOn < b->noteOn; });
        for (const Note* note : order) {
            const MidiEvent& on = events[note->noteOn];
            sink.channelMessage(on.status, on.data1, on.data2);
            if (note->state == State::Sustained)
                sink.channelMessage(uint8_t(0x80 | (on.status & 0x0F)), on.data1, 0);
        }
    }

private:
    enum class State : uint8_t { Off, Held, Sustained };
    struct Note {
        State state = State::Off;
        size_t noteOn = 0; // the event that started it
    };
    static constexpr int Channels = 16, Keys = 128;

    Note& at(uint8_t channel, uint8_t key) { return m_notes[size_t(channel) * Keys + (key & 0x7F)]; }
    void clear(uint8_t channel, State state)
    {
        for (int key = 0; key < Keys; ++key)
            if (at(channel, uint8_t(key)).state == state) at(channel, uint8_t(key)).state = State::Off;
    }

    std::vector<Note> m_notes = std::vector<Note>(size_t(Channels) * Keys);
    bool m_pedal[Channels] = {};
};

MidiSequencer::MidiSequencer(uint32_t sampleRate) : m_rate(sampleRate == 0 ? 1 : sampleRate) { }

void MidiSequencer::start(
    std::shared_ptr<const MidiFile> file, const MidiPlaySettings& settings, MidiEventSink& sink)
{
    m_file = std::move(file);
    const uint64_t length = m_file->length();
    const uint64_t startPoint = std::min(settings.startPoint, length);
    m_loopStart = settings.loopStart;
    m_loopEnd = settings.loopEnd == 0 ? length : std::min(settings.loopEnd, length);
    m_repeatsLeft = settings.repeats;
    // A piece started past its loop end plays on to its end.
    m_looping = m_repeatsLeft > 0 && m_loopStart < m_loopEnd && startPoint < m_loopEnd;
    m_playing = true;
    sink.resetAll();
    chase(startPoint, true, sink);
    chaseNotes(startPoint, sink);
    seekTo(startPoint);
}

void MidiSequencer::stop(MidiEventSink& sink)
{
    if (m_playing) {
        m_stoppedPosition = computePosition();
        m_playing = false;
    }
    sink.resetAll();
}

uint64_t MidiSequencer::getPosition() const { return m_playing ? computePosition() : m_stoppedPosition; }

void MidiSequencer::process(
    uint32_t frames, MidiEventSink& sink, const std::function<void(uint32_t, uint32_t)>& render)
{
    uint32_t offset = 0;
    while (offset < frames) {
        uint32_t run = framesUntilNextAction(frames - offset);
        if (run == 0) {
            if (act(sink)) continue;
            run = frames - offset; // nothing was due after all: never spin
        }
        render(offset, run);
        m_anchorFrames += run;
        offset += run;
    }
}

uint64_t MidiSequencer::framesFor(uint64_t musicTimeFromAnchor) const
{
    // frames = ceil(ticks * microseconds per quarter * rate / (768 * 10^6))
    const Wide numerator = Wide(musicTimeFromAnchor) * m_tempo * m_rate;
    const Wide denominator = Wide(MusicTicksPerQuarter) * MicrosecondsPerSecond;
    const Wide frames = (numerator + denominator - 1) / denominator;
    return frames > Wide(UINT64_MAX) ? UINT64_MAX : uint64_t(frames);
}

uint64_t MidiSequencer::dueFrame(uint64_t musicTime) const
{
    return musicTime <= m_anchorTime ? 0 : framesFor(musicTime - m_anchorTime);
}

bool MidiSequencer::isCandidate(const MidiEvent& event) const
{
    // At a loop seam the loop end is exclusive; at the end of the piece the
    // events that stand at the very end (the last note-offs) still play.
    return m_looping ? event.time < m_loopEnd : event.time <= m_file->length();
}

uint32_t MidiSequencer::framesUntilNextAction(uint32_t maxFrames) const
{
    if (!m_playing) return maxFrames;
    uint64_t target = dueFrame(boundary());
    const auto& events = m_file->events();
    if (m_next < events.size() && isCandidate(events[m_next]))
        target = std::min(target, dueFrame(events[m_next].time));
    if (target <= m_anchorFrames) return 0;
    return uint32_t(std::min<uint64_t>(target - m_anchorFrames, maxFrames));
}

bool MidiSequencer::act(MidiEventSink& sink)
{
    if (!m_playing) return false;
    bool progressed = false;
    const auto& events = m_file->events();
    while (m_next < events.size() && isCandidate(events[m_next]) &&
        dueFrame(events[m_next].time) <= m_anchorFrames) {
        dispatch(events[m_next++], sink);
        progressed = true;
    }
    const uint64_t end = boundary();
    const uint64_t endFrame = dueFrame(end);
    if (endFrame > m_anchorFrames) return progressed;
    if (m_looping) {
        const uint64_t overshoot = m_anchorFrames - endFrame;
        sink.releaseAll(true);
        chase(m_loopStart, false, sink);
        seekTo(m_loopStart);
        m_anchorFrames = overshoot;
        if (m_repeatsLeft != MidiPlaySettings::RepeatForever && --m_repeatsLeft == 0) m_looping = false;
    } else {
        m_stoppedPosition = end;
        m_playing = false;
        sink.releaseAll(false);
    }
    return true;
}

void MidiSequencer::dispatch(const MidiEvent& event, MidiEventSink& sink)
{
    switch (event.kind) {
    case MidiEvent::Kind::Channel:
        sink.channelMessage(event.status, event.data1, event.data2);
        break;
    case MidiEvent::Kind::SysEx:
        sink.systemExclusive(m_file->sysExData().data() + event.value, event.dataLength);
        break;
    case MidiEvent::Kind::Tempo:
        reanchor(event.time);
        m_tempo = event.value;
        break;
    }
}

void MidiSequencer::chase(uint64_t musicTime, bool withSystemExclusive, MidiEventSink& sink)
{
    // System exclusive state (a GM or GS reset, a drum map) survives a loop
    // seam, and sending a reset again there would cut the tails of the notes
    // just released; so only a fresh start plays it again.
    m_tempo = DefaultMicrosecondsPerQuarter;
    for (const MidiEvent& event : m_file->events()) {
        if (event.time >= musicTime) break;
        if (event.kind == MidiEvent::Kind::Tempo)
            m_tempo = event.value;
        else if (event.kind == MidiEvent::Kind::SysEx ? withSystemExclusive : isStateMessage(event))
            dispatch(event, sink);
    }
}

void MidiSequencer::chaseNotes(uint64_t musicTime, MidiEventSink& sink)
{
    if (musicTime == 0) return;
    SoundingNotes sounding;
    const auto& events = m_file->events();
    size_t i = 0;
    for (; i < events.size() && events[i].time < musicTime; ++i) sounding.follow(events[i], i);
    // A note that ends right at the point would only blip.
    for (; i < events.size() && events[i].time == musicTime; ++i)
        if (isNoteOff(events[i])) sounding.follow(events[i], i);
    sounding.replay(events, sink);
}

void MidiSequencer::seekTo(uint64_t musicTime)
{
    const auto& events = m_file->events();
    m_next =
        size_t(std::lower_bound(events.begin(), events.end(), musicTime, [](const MidiEvent& e, uint64_t t) {
            return e.time < t;
        }) - events.begin());
    m_anchorTime = musicTime;
    m_anchorFrames = 0;
}

void MidiSequencer::reanchor(uint64_t musicTime)
{
    // The event's frame may lie a fraction of a frame past its exact time;
    // the frames beyond it are kept so that nothing drifts.
    const uint64_t frame = dueFrame(musicTime);
    m_anchorFrames = m_anchorFrames > frame ? m_anchorFrames - frame : 0;
    m_anchorTime = std::max(m_anchorTime, musicTime);
}

uint64_t MidiSequencer::computePosition() const
{
    const Wide numerator = Wide(m_anchorFrames) * MusicTicksPerQuarter * MicrosecondsPerSecond;
    const Wide denominator = Wide(m_tempo) * m_rate;
    const Wide elapsed = numerator / denominator;
    const uint64_t position =
        m_anchorTime + (elapsed > Wide(UINT64_MAX / 2) ? UINT64_MAX / 2 : uint64_t(elapsed));
    return std::min(position, boundary());
}

} // namespace Nerova::Sys
