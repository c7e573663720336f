#pragma once

#include <NerovaSys/Midi/MidiEventSink.h>
#include <NerovaSys/Midi/MidiFile.h>
#include <NerovaSys/Midi/MidiSegment.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Nerova::Sys {

// Plays a loaded MIDI file in music time against rendered sample frames.
//
// The clock is the count of frames rendered since play, so a position is
// exact and the same whatever the block sizes: at 120 beats per minute one
// second of frames is 1536 ticks. Every event is sent at the first frame at
// or after its time, inside a block as well as at its start. Loops wrap at
// the loop end (exclusive) back to the loop start; the state that the events
// before the loop start set (programs, controllers, pitch bend, tempo) is
// played again after the seam, as it is when playing from a start point. A
// start point also sounds again the notes sounding there (held, or ringing
// under the sustain pedal), so a piece resumed in the middle of a note goes
// on with it.
//
// A loop whose pass lasts less than a few milliseconds (a degenerate file: a
// tick or two at a tempo of microseconds) would be nothing but seams; after
// one such pass the sequencer holds what sounds instead, for as long as the
// remaining repeats would have lasted, so that a loop costs no more however
// short it is. A loop whose pass plays more events than it has time for is
// held the same way.
//
// A block sends at most one event a frame and a few hundred more: a burst
// beyond that (a degenerate file, hundreds of thousands of events at one
// tick) goes out over the blocks that follow, in its order, so that no block
// takes the synthesizer longer than it lasts. The state played again at a
// seam or a start point counts the same (start itself sends what one block
// of no frames may), and goes out before the events after it.
class MidiSequencer {
public:
    explicit MidiSequencer(uint32_t sampleRate);

    // Starts `file` from settings.startPoint (expected inside the file, as
    // MidiSegment checks), with its loop region and repeat count.
    void start(std::shared_ptr<const MidiFile> file, const MidiPlaySettings& settings, MidiEventSink& sink);
    // Sends nothing more from now on; the position stays where it stopped.
    // What still sounds is left to the sink's owner (to ring out, glide out
    // or reset).
    void stop();

    bool isPlaying() const { return m_playing; }
    // Music time within the piece: the start point included, wrapped inside
    // the loop; the length once the piece has ended.
    uint64_t getPosition() const;
    uint32_t getSampleRate() const { return m_rate; }

    // Renders `frames` frames through `render` (offset into the block,
    // count), sending the events due between them to `sink`.
    void process(uint32_t frames, MidiEventSink& sink, const std::function<void(uint32_t, uint32_t)>& render);

private:
    uint64_t framesFor(uint64_t musicTimeFromAnchor) const;
    uint64_t dueFrame(uint64_t musicTime) const;
    uint64_t boundary() const { return m_looping ? m_loopEnd : m_file->length(); }
    bool isCandidate(const MidiEvent& event) const;
    uint32_t framesUntilNextAction(uint32_t maxFrames) const;
    bool act(MidiEventSink& sink);
    void dispatch(const MidiEvent& event, MidiEventSink& sink);
    class SoundingNotes;
    // One message played again (an event of the file), and for a note the
    // note-off that lets the sustain pedal hold it.
    struct ReplayStep {
        size_t event;
        bool thenRelease;
    };
    // The messages that set the channels' state the events before
    // `musicTime` leave (system exclusive ones too when asked), into
    // `steps`; answers the tempo there.
    uint32_t collectState(uint64_t musicTime, bool withSysEx, std::vector<ReplayStep>& steps) const;
    // The state messages a seam plays again, found once per start.
    void prepareSeamChase();
    void wrapAtSeam(uint64_t overshoot, MidiEventSink& sink);
    uint64_t shortestPassFrames() const;
    void endHold();
    // Adds the notes sounding at `musicTime` to `steps`.
    void chaseNotes(uint64_t musicTime, std::vector<ReplayStep>& steps) const;
    // Plays `steps` from the first, before any event; sendReplay sends what
    // the block still may and answers whether it sent anything.
    void beginReplay(const std::vector<ReplayStep>& steps);
    bool sendReplay(MidiEventSink& sink);
    void seekTo(uint64_t musicTime);
    void reanchor(uint64_t musicTime);
    uint64_t computePosition() const;

    const uint32_t m_rate;
    std::shared_ptr<const MidiFile> m_file;
    bool m_playing = false;
    size_t m_next = 0; // first event not yet sent
    uint64_t m_anchorTime = 0; // music time at m_anchorFrames == 0
    uint64_t m_anchorFrames = 0; // frames rendered since the anchor
    uint32_t m_tempo = DefaultMicrosecondsPerQuarter;
    uint64_t m_loopStart = 0;
    uint64_t m_loopEnd = 0;
    uint32_t m_repeatsLeft = 0;
    bool m_looping = false;
    uint64_t m_stoppedPosition = 0;

    // At each seam: the events that set the channels' state at the loop
    // start, and the tempo there.
    std::vector<ReplayStep> m_seamChase;
    // At the start: the state and the notes sounding at the start point.
    std::vector<ReplayStep> m_startReplay;
    // The steps being played again (one of the two above), from m_replayNext
    // on; null when none are left.
    const std::vector<ReplayStep>* m_replay = nullptr;
    size_t m_replayNext = 0;
    // The events of the loop region, played again at every pass.
    size_t m_loopEvents = 0;
    // What the block being processed may still send.
    uint64_t m_messagesLeft = 0;
    uint32_t m_tempoAtLoopStart = DefaultMicrosecondsPerQuarter;
    // Frames since the last seam, and whether a whole pass has begun there.
    uint64_t m_passFrames = 0;
    bool m_wholePass = false;
    // A loop too short to play: the frames it still holds its state for.
    static constexpr uint64_t HoldForever = UINT64_MAX;
    bool m_holding = false;
    uint64_t m_holdFramesLeft = 0;
};

} // namespace Nerova::Sys
