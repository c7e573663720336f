#pragma once

#include <NerovaSys/Audio/VoiceGenerator.h>
#include <NerovaSys/Midi/MidiReverb.h>
#include <NerovaSys/Midi/MidiResult.h>
#include <NerovaSys/Midi/MidiSegment.h>
#include <NerovaSys/Midi/MidiSequencer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Nerova::Sys {

class GeneratorVoice;
class MidiSynth;
class VoiceEngine;

// A MIDI performance: a sequencer playing one segment at a time through a
// General MIDI synthesizer, rendering stereo float frames.
//
// Its output buffer has a frequency (22050 Hz plays at the synthesizer's own
// speed; other values play faster or slower, pitch and tempo together, like
// a tape), a master volume in hundredths of a decibel and a room reverb.
//
// Played through a voice engine, the performance is the generator of a
// stereo voice: play starts the voice and stop stops it, the frequency is the
// voice's frequency ratio (the frequency over 22050) and the master volume
// is the voice's volume, so the music mixes with every other voice. Stop and
// pause glide out over a few milliseconds of the music, as the voice's do,
// and a resume glides back in; a pause keeps the synthesizer as it was, so
// held and sustained notes go on at the level they had. A piece that ends by
// itself rings out: its last notes' release and the reverb play on until
// they die away (a tail still heard after four seconds fades out over about
// a second more), and only then does the voice go quiet. Made without an engine, it renders only when render() is called,
// applying the volume itself (for offline rendering and tests); stop and
// pause are cuts there.
//
// Calls may come from any thread; render() (the generator side) may run on
// the mixing thread at the same time. No call holds the performance's lock
// while it calls the voice engine, whose mixer calls render() under its own.
class MidiPerformance final : public VoiceGenerator {
public:
    // The buffer frequency at which the music plays at its own speed.
    static constexpr uint32_t NominalFrequency = 22050;
    static constexpr uint32_t MinFrequency = 100;
    static constexpr uint32_t MaxFrequency = 200000;

    // A performance rendering stereo at `sampleRate` (8000 .. 96000, else
    // InvalidArgument) when render() is called. NoSoundFont when the system
    // has no General MIDI SoundFont.
    static MidiResult create(uint32_t sampleRate, std::unique_ptr<MidiPerformance>& performance);
    // A performance playing into a new generator voice of `engine` (which
    // needs its mastering voice), at the output's rate. The engine must
    // outlive the performance.
    static MidiResult create(VoiceEngine& engine, std::unique_ptr<MidiPerformance>& performance);
    // Destroys the voice first, so the mixer no longer renders it.
    ~MidiPerformance() override;

    // Plays `segment` from its start point with its loop region and repeats,
    // replacing what was playing (which glides out first).
    MidiResult play(const MidiSegment& segment);
    // Stops: the music glides out (through a voice; without one it is silent
    // from the next frame on), and nothing of it is heard after.
    void stop();
    // Stops pulling the synthesizer, which keeps its state; resume goes on
    // from there. Nothing while stopped, paused or ended.
    void pause();
    MidiResult resume();
    bool isPaused() const { return m_paused.load(std::memory_order_acquire); }
    // True from play until the piece ends by itself or is stopped.
    bool isPlaying() const;
    // True while a piece that ended by itself still rings out (and is not
    // paused).
    bool isRingingOut() const;
    // Music time of the latest play (see MidiSequencer::getPosition).
    uint64_t getPosition() const;

    // 100 is +1 dB; any value, limited to -9600 .. +2000.
    void setMasterVolume(int32_t hundredthsOfDecibel);
    int32_t getMasterVolume() const;
    // MinFrequency .. MaxFrequency, else InvalidArgument.
    MidiResult setFrequency(uint32_t hertz);
    uint32_t getFrequency() const;
    // InvalidArgument for values outside MidiReverb's ranges.
    MidiResult setReverb(const MidiReverb& reverb);

    uint32_t getSampleRate() const { return m_sampleRate; }
    // The voice the performance plays into, or null without an engine.
    GeneratorVoice* getVoice() const { return m_voice; }

    // Renders the next `frames` stereo frames (silence while stopped).
    void render(float* interleaved, uint32_t frames);
    void generate(float* interleaved, uint32_t frames) override { render(interleaved, frames); }
    // Once a piece's ring-out has died away, until the next play.
    bool hasEnded() const override { return m_ended.load(std::memory_order_acquire); }

private:
    MidiPerformance(uint32_t sampleRate, std::unique_ptr<MidiSynth> synth);
    float gain() const;
    // Stops the voice and drops the frames it holds; no lock held.
    void stopVoice();
    // Under the synthesizer lock, after the sequencer moved: what isPlaying()
    // and getPosition() answer.
    void publishSequencerState();
    // Under the synthesizer lock, for a block rendered after the piece ended
    // by itself: follows the tail until it has died away (or fades it out
    // once it has rung for long enough), then glides it out and ends.
    void ringOut(float* interleaved, uint32_t frames);

    const uint32_t m_sampleRate;
    std::unique_ptr<MidiSynth> m_synth;
    GeneratorVoice* m_voice = nullptr;
    MidiSequencer m_sequencer;
    // The output path is open from play on; a piece that ended by itself
    // keeps it open so that its last notes ring out, and a stop through a
    // voice so that the voice glides out of the music. Under the synthesizer
    // lock, as are the others below.
    bool m_active = false;
    bool m_stopped = false; // by stop(), not by the piece's own end
    // The ring-out of a piece that ended by itself: frames rendered since,
    // the quiet ones in a row at its end, the fade of a tail that rang too
    // long, and frames of the closing glide.
    uint64_t m_tailFrames = 0;
    uint64_t m_quietFrames = 0;
    bool m_fading = false;
    float m_fadeGain = 1.0f;
    uint32_t m_closingFrames = 0;
    bool m_closing = false;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_paused{false};

    // The host's settings and what the host reads of the sequencer do not
    // wait for the synthesizer lock, which rendering holds for a whole
    // block: a game setting a MIDI piece's volume or asking whether it still
    // plays does not wait for the synthesizer. The settings' own mutex only
    // orders the setters.
    std::mutex m_settingsMutex;
    std::atomic<int32_t> m_masterVolume{0};
    std::atomic<uint32_t> m_frequency{NominalFrequency};
    std::atomic<bool> m_playing{false};
    std::atomic<uint64_t> m_position{0};
};

} // namespace Nerova::Sys
