#include <NerovaSys/Midi/MidiSequencer.h>

#include <algorithm>

namespace Nerova::Sys {

namespace {

using Wide = unsigned __int128;

constexpr uint64_t MicrosecondsPerSecond = 1000000;

// A loop whose pass is shorter than this is no music but a buzz of seams, each
// of which releases every note and plays the channel state again: it is
// played as a held state instead, so that the cost of a loop never grows as
// the loop shrinks.
constexpr uint64_t ShortestLoopPassMicroseconds = 5000;
// And however short the state to play again at each seam is made, a file
// can hold a great deal of it: the shortest pass grows with it, so that
// seams never cost more than about a fortieth of the time they take.
constexpr uint64_t SeamMicrosecondsPerMessage = 20;
// The most events one block sends beyond one a frame. Music never comes
// near it (a chord and the controllers around it are some tens of events);
// a file of hundreds of thousands of events at one tick would otherwise
// take the synthesizer far longer than the block lasts, and stall the mix.
constexpr uint32_t BurstMessagesPerBlock = 256;

// Controllers whose messages act on what the messages before them set (the
// bank a program change picks from, the parameter a data entry changes) or
// reset others: their order matters, and each of them is played again.
bool isOrderedController(uint8_t controller)
{
    switch (controller) {
    case 0: // bank select
    case 32:
    case 6: // data entry and increments, of the parameters selected by 98 to 101
    case 38:
    case 96:
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
    case 121: // reset all controllers
        return true;
    default:
        return false;
    }
}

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

    // The steps that sound the notes again in the order they began, to play
    // after the channel state: a sustained one is released at once, so that
    // the pedal holds it and lets it go as it would have.
    void appendReplay(std::vector<ReplayStep>& steps) const
    {
        std::vector<const Note*> order;
        for (const Note& note : m_notes)
            if (note.state != State::Off) order.push_back(&note);
        std::sort(
            order.begin(), order.end(), [](const Note* a, const Note* b) { return a->noteOn < b->noteOn; });
        for (const Note* note : order) steps.push_back({note->noteOn, note->state == State::Sustained});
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

uint32_t MidiSequencer::collectState(uint64_t musicTime, bool withSysEx, std::vector<ReplayStep>& steps) const
{
    // The state messages before `musicTime`, less those whose effect a
    // later one of the same kind on the same channel replaces whole: the
    // same controller, pressure, pitch bend, or a program change (picking
    // from the same bank) or bank select (with no program change between).
    // What stays keeps its order, so the channels end in the same state. A
    // system exclusive message may set any of it: nothing before one is
    // taken as replaced by what comes after it.
    steps.clear();
    uint32_t tempo = DefaultMicrosecondsPerQuarter;
    const auto& events = m_file->events();
    const size_t end =
        size_t(std::lower_bound(events.begin(), events.end(), musicTime, [](const MidiEvent& e, uint64_t t) {
            return e.time < t;
        }) - events.begin());
    constexpr int Channels = 16;
    // Per channel: 0..127 controllers, 128 pressure, 129 pitch bend.
    std::vector<bool> replaced(size_t(Channels) * 130);
    bool programReplaced[Channels] = {};
    bool bankReplaced[Channels][2] = {};
    bool tempoFound = false;
    for (size_t i = end; i-- > 0;) {
        const MidiEvent& event = events[i];
        if (event.kind == MidiEvent::Kind::Tempo) {
            if (!tempoFound) tempo = event.value;
            tempoFound = true;
            continue;
        }
        if (event.kind == MidiEvent::Kind::SysEx) {
            if (!withSysEx) continue;
            steps.push_back({i, false});
            replaced.assign(replaced.size(), false);
            std::fill(std::begin(programReplaced), std::end(programReplaced), false);
            for (auto& bank : bankReplaced) bank[0] = bank[1] = false;
            continue;
        }
        if (!isStateMessage(event)) continue;
        const uint8_t channel = event.status & 0x0F;
        const uint8_t kind = event.status & 0xF0;
        bool keep = true;
        if (kind == 0xC0) {
            keep = !programReplaced[channel];
            programReplaced[channel] = true;
            bankReplaced[channel][0] = bankReplaced[channel][1] = false;
        } else if (kind == 0xB0 && (event.data1 == 0 || event.data1 == 32)) {
            bool& later = bankReplaced[channel][event.data1 == 32];
            keep = !later;
            later = true;
            programReplaced[channel] = false;
        } else if (kind != 0xB0 || !isOrderedController(event.data1)) {
            const size_t slot = size_t(channel) * 130 +
                (kind == 0xB0          ? event.data1
                        : kind == 0xD0 ? 128
                                       : 129);
            keep = !replaced[slot];
            replaced[slot] = true;
        }
        if (keep) steps.push_back({i, false});
    }
    std::reverse(steps.begin(), steps.end());
    return tempo;
}

void MidiSequencer::prepareSeamChase()
{
    // System exclusive state (a GM or GS reset, a drum map) survives a
    // seam, and sending a reset again there would cut the tails of the notes
    // just released, so only a fresh start plays it again.
    m_tempoAtLoopStart = collectState(m_loopStart, false, m_seamChase);
    const auto& events = m_file->events();
    const auto loopStart = std::lower_bound(
        events.begin(), events.end(), m_loopStart, [](const MidiEvent& e, uint64_t t) { return e.time < t; });
    const auto loopEnd = std::lower_bound(
        loopStart, events.end(), m_loopEnd, [](const MidiEvent& e, uint64_t t) { return e.time < t; });
    m_loopEvents = size_t(loopEnd - loopStart);
}

uint64_t MidiSequencer::shortestPassFrames() const
{
    // The state played again, the release on every channel, and the events
    // of the pass itself: a loop of a few notes may be as short as music
    // goes, one of thousands has to last the longer.
    const uint64_t messages = m_seamChase.size() + 16 + m_loopEvents;
    const uint64_t micros = std::max(ShortestLoopPassMicroseconds, messages * SeamMicrosecondsPerMessage);
    return micros * m_rate / MicrosecondsPerSecond;
}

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
    m_holding = false;
    m_passFrames = 0;
    m_wholePass = false;
    m_replay = nullptr;
    if (m_looping) prepareSeamChase();
    sink.resetAll();
    // The state before the start point, then the notes sounding there: as
    // much as a block may send goes out now, the rest with the next blocks.
    m_tempo = collectState(startPoint, true, m_startReplay);
    chaseNotes(startPoint, m_startReplay);
    seekTo(startPoint);
    beginReplay(m_startReplay);
    m_messagesLeft = BurstMessagesPerBlock;
    sendReplay(sink);
}

void MidiSequencer::stop()
{
    if (m_playing) {
        m_stoppedPosition = getPosition();
        m_playing = false;
    }
    m_replay = nullptr;
}

uint64_t MidiSequencer::getPosition() const
{
    return m_playing && !m_holding ? computePosition() : m_stoppedPosition;
}

void MidiSequencer::process(
    uint32_t frames, MidiEventSink& sink, const std::function<void(uint32_t, uint32_t)>& render)
{
    uint32_t offset = 0;
    m_messagesLeft = uint64_t(frames) + BurstMessagesPerBlock;
    while (offset < frames) {
        uint32_t run = framesUntilNextAction(frames - offset);
        if (run == 0) {
            if (act(sink)) continue;
            run = frames - offset; // nothing was due after all: never spin
        }
        render(offset, run);
        m_anchorFrames += run;
        m_passFrames += run;
        if (m_holding && m_holdFramesLeft != HoldForever) m_holdFramesLeft -= run;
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
    if (m_replay != nullptr) return 0;
    if (m_holding) return uint32_t(std::min<uint64_t>(m_holdFramesLeft, maxFrames));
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
    if (m_replay != nullptr) {
        // The state played again goes out before any event after it.
        progressed = sendReplay(sink);
        if (m_replay != nullptr) return progressed;
    }
    if (m_holding) {
        if (m_holdFramesLeft > 0) return progressed;
        endHold();
        return true;
    }
    const auto& events = m_file->events();
    while (m_next < events.size() && isCandidate(events[m_next]) &&
        dueFrame(events[m_next].time) <= m_anchorFrames) {
        if (m_messagesLeft == 0) return progressed; // the rest is sent in the next block
        dispatch(events[m_next++], sink);
        --m_messagesLeft;
        progressed = true;
    }
    const uint64_t end = boundary();
    const uint64_t endFrame = dueFrame(end);
    if (endFrame > m_anchorFrames) return progressed;
    if (m_looping) {
        wrapAtSeam(m_anchorFrames - endFrame, sink);
    } else {
        m_stoppedPosition = end;
        m_playing = false;
        sink.releaseAll(false);
    }
    return true;
}

void MidiSequencer::wrapAtSeam(uint64_t overshoot, MidiEventSink& sink)
{
    const uint64_t pass = m_passFrames - std::min(overshoot, m_passFrames);
    if (m_wholePass && pass < shortestPassFrames()) {
        // What sounds at the end of the pass goes on, for the time the
        // repeats left would have taken (for ever when they do not end).
        const uint64_t held = pass * m_repeatsLeft;
        m_holding = true;
        m_holdFramesLeft =
            m_repeatsLeft == MidiPlaySettings::RepeatForever ? HoldForever : held - std::min(overshoot, held);
        m_stoppedPosition = m_loopStart; // where the position stays meanwhile
        return;
    }
    sink.releaseAll(true);
    // The state at the loop start, within what the block may still send.
    beginReplay(m_seamChase);
    sendReplay(sink);
    seekTo(m_loopStart);
    m_tempo = m_tempoAtLoopStart;
    m_anchorFrames = overshoot;
    m_passFrames = overshoot;
    m_wholePass = true;
    if (m_repeatsLeft != MidiPlaySettings::RepeatForever && --m_repeatsLeft == 0) m_looping = false;
}

void MidiSequencer::endHold()
{
    // The repeats are over: the piece goes on after the loop end.
    m_holding = false;
    m_looping = false;
    m_anchorTime = m_loopEnd;
    m_anchorFrames = 0;
    m_passFrames = 0;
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

void MidiSequencer::beginReplay(const std::vector<ReplayStep>& steps)
{
    m_replay = &steps;
    m_replayNext = 0;
}

bool MidiSequencer::sendReplay(MidiEventSink& sink)
{
    bool progressed = false;
    const auto& events = m_file->events();
    for (; m_replayNext < m_replay->size(); ++m_replayNext) {
        const ReplayStep& step = (*m_replay)[m_replayNext];
        const uint64_t messages = step.thenRelease ? 2 : 1;
        if (m_messagesLeft < messages) return progressed; // the rest goes out in the next block
        const MidiEvent& event = events[step.event];
        dispatch(event, sink);
        if (step.thenRelease) sink.channelMessage(uint8_t(0x80 | (event.status & 0x0F)), event.data1, 0);
        m_messagesLeft -= messages;
        progressed = true;
    }
    m_replay = nullptr;
    return progressed;
}

void MidiSequencer::chaseNotes(uint64_t musicTime, std::vector<ReplayStep>& steps) const
{
    if (musicTime == 0) return;
    SoundingNotes sounding;
    const auto& events = m_file->events();
    size_t i = 0;
    for (; i < events.size() && events[i].time < musicTime; ++i) sounding.follow(events[i], i);
    // A note that ends right at the point would only blip.
    for (; i < events.size() && events[i].time == musicTime; ++i)
        if (isNoteOff(events[i])) sounding.follow(events[i], i);
    sounding.appendReplay(steps);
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
