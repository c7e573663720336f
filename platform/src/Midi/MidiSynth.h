#pragma once

#include "SharedSoundFont.h"

#include <NerovaSys/Midi/MidiEventSink.h>
#include <NerovaSys/Midi/MidiReverb.h>
#include <NerovaSys/Midi/MidiResult.h>

#include <fluidsynth.h>

#include <cstdint>
#include <memory>

namespace Nerova::Sys {

// One performance's FluidSynth synthesizer, playing the shared SoundFont and
// rendering stereo float frames. Every call must be made under
// SharedSoundFont::synthLock().
class MidiSynth final : public MidiEventSink {
public:
    // The overall gain: a moderately loud General MIDI piece comes out near
    // -17.5 dBFS RMS (peaks near -2 dBFS), the level of a normalised PCM file,
    // with headroom for the master volume above unity.
    static constexpr float OutputGain = 0.55f;
    static constexpr int Channels = 16;

    // Takes the shared SoundFont (NoSoundFont without one). Not under the
    // synth lock: it takes it itself.
    static MidiResult create(uint32_t sampleRate, std::unique_ptr<MidiSynth>& synth);
    // Under the synth lock; releases the SoundFont only after.
    ~MidiSynth() override;

    void channelMessage(uint8_t status, uint8_t data1, uint8_t data2) override;
    void systemExclusive(const uint8_t* data, uint32_t length) override;
    void resetAll() override;
    void releaseAll(bool resetControllers) override;

    void render(float* interleavedStereo, uint32_t frames);
    void setReverb(const MidiReverb& reverb);

    // The synthesizer's room size whose reverb decays by 60 dB in `timeMs`
    // (the shortest and longest it can make below and above its range).
    static double roomSizeFor(float timeMs);

private:
    explicit MidiSynth(uint32_t sampleRate) : m_sampleRate(sampleRate) { }

    // Each channel's power-on state that a reset of all controllers leaves
    // as it is: its controllers, its preset and its pitch-wheel range.
    struct ChannelDefaults {
        int controllers[128] = {};
        int bank = 0, preset = 0;
        int pitchWheelRange = 2;
    };
    void readDefaults();
    void restoreDefaults(int channel);

    const uint32_t m_sampleRate;
    ChannelDefaults m_defaults[Channels];

    std::shared_ptr<SharedSoundFont> m_font;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    // FluidSynth renders in blocks of m_blockFrames; m_framesIntoBlock of the
    // current one have been handed out.
    uint32_t m_blockFrames = 64;
    uint32_t m_framesIntoBlock = 0;
};

} // namespace Nerova::Sys
