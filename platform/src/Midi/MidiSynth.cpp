#include "MidiSynth.h"

#include <NerovaSys/Base/MemoryRoom.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Nerova::Sys {

namespace {

// The decay time (to -60 dB) of the synthesizer's reverb at room sizes 0,
// 0.1, ... 1 with no damping, measured on its output: the relation is
// steeply non-linear, so the room size for a wanted time is read from it.
constexpr double DecaySecondsByRoomSize[] = {
    0.696, 0.775, 0.917, 1.100, 1.315, 1.696, 2.128, 2.678, 3.764, 5.825, 12.664};
constexpr int RoomSizeSteps = int(std::size(DecaySecondsByRoomSize)) - 1;

// What a synthesizer is given room for before FluidSynth makes it: twice
// what one takes at the highest rate.
constexpr std::uint64_t SynthMemory = 8 * 1024 * 1024;
// What one parallel section of the rendering allocates, with room to spare.
constexpr std::uint64_t ParallelSectionMemory = 4 * 1024;

} // namespace

MidiResult MidiSynth::create(uint32_t sampleRate, std::unique_ptr<MidiSynth>& synth)
{
    synth.reset();
    if (sampleRate < 8000 || sampleRate > 96000) return MidiStatus::InvalidArgument;
    std::shared_ptr<SharedSoundFont> font;
    const MidiResult found = SharedSoundFont::acquire(font);
    if (audioFailed(found)) return found;

    // A synthesizer with its voices, effects and buffers takes about 3.5 MB;
    // out of memory FluidSynth writes through null pointers, so the heap is
    // asked first.
    if (!hasRoomFor(SynthMemory)) return MidiStatus::OutOfMemory;
    std::unique_ptr<MidiSynth> made(new MidiSynth(sampleRate));
    made->m_font = std::move(font);
    std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
    made->m_settings = new_fluid_settings();
    if (made->m_settings == nullptr) return MidiStatus::OutOfMemory;
    fluid_settings_setnum(made->m_settings, "synth.sample-rate", double(sampleRate));
    fluid_settings_setnum(made->m_settings, "synth.gain", OutputGain);
    fluid_settings_setint(made->m_settings, "synth.midi-channels", Channels);
    fluid_settings_setint(made->m_settings, "synth.polyphony", 256);
    // Every call is made under the shared lock already.
    fluid_settings_setint(made->m_settings, "synth.threadsafe-api", 0);
    made->m_synth = new_fluid_synth(made->m_settings);
    if (made->m_synth == nullptr) return MidiStatus::SynthFailed;
    if (fluid_synth_add_sfont(made->m_synth, made->m_font->get()) == FLUID_FAILED)
        return MidiStatus::SynthFailed;
    made->m_blockFrames = uint32_t(std::max(1, fluid_synth_get_internal_bufsize(made->m_synth)));
    made->readDefaults();
    synth = std::move(made);
    return MidiStatus::Ok;
}

MidiSynth::~MidiSynth()
{
    std::lock_guard<std::mutex> guard(SharedSoundFont::synthLock());
    if (m_synth != nullptr) {
        // The SoundFont belongs to the holder: take it off this synth's stack
        // so that deleting the synth leaves it alone.
        fluid_synth_remove_sfont(m_synth, m_font->get());
        delete_fluid_synth(m_synth);
    }
    if (m_settings != nullptr) delete_fluid_settings(m_settings);
}

void MidiSynth::channelMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(m_synth, channel, data1);
        break;
    case 0x90:
        if (data2 == 0)
            fluid_synth_noteoff(m_synth, channel, data1);
        else
            fluid_synth_noteon(m_synth, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(m_synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(m_synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(m_synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(m_synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(m_synth, channel, data1 | data2 << 7);
        break;
    default:
        break;
    }
}

void MidiSynth::systemExclusive(const uint8_t* data, uint32_t length)
{
    // FluidSynth takes the message without its F0 and F7.
    if (length < 3) return;
    fluid_synth_sysex(
        m_synth, reinterpret_cast<const char*>(data + 1), int(length - 2), nullptr, nullptr, nullptr, 0);
}

void MidiSynth::resetAll()
{
    fluid_synth_system_reset(m_synth);
    fluid_synth_all_sounds_off(m_synth, -1);
    // The system reset leaves the reverb's delay lines ringing with what
    // played before; setting the rate again clears them. The call is marked
    // deprecated, but nothing else in this FluidSynth empties the effects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(m_synth, float(m_sampleRate));
#pragma GCC diagnostic pop
    // FluidSynth computes whole blocks and hands them out as asked; the rest
    // of the block in hand was made before the reset. Taking it out here
    // keeps it from being heard after it.
    // The voices it let go are freed only when the next block is computed:
    // a note struck before that would take one over, envelope and all, and
    // start at the level the old note had. One more block is made and
    // dropped (silence, as nothing sounds any more) so that they are gone.
    const uint32_t stale = (m_blockFrames - m_framesIntoBlock) % m_blockFrames + m_blockFrames;
    float discarded[2 * 64];
    for (uint32_t left = stale; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, 64);
        render(discarded, n);
        left -= n;
    }
}

void MidiSynth::releaseAll(bool resetControllers)
{
    for (int channel = 0; channel < Channels; ++channel) {
        // Pedals first, or the released notes would go on sounding.
        fluid_synth_cc(m_synth, channel, 64, 0);
        fluid_synth_cc(m_synth, channel, 66, 0);
        fluid_synth_all_notes_off(m_synth, channel);
        if (resetControllers) {
            fluid_synth_cc(m_synth, channel, 121, 0);
            restoreDefaults(channel);
        }
    }
}

void MidiSynth::readDefaults()
{
    for (int channel = 0; channel < Channels; ++channel) {
        ChannelDefaults& defaults = m_defaults[channel];
        for (int controller = 0; controller < 128; ++controller)
            fluid_synth_get_cc(m_synth, channel, controller, &defaults.controllers[controller]);
        int soundFont = 0;
        fluid_synth_get_program(m_synth, channel, &soundFont, &defaults.bank, &defaults.preset);
        fluid_synth_get_pitch_wheel_sens(m_synth, channel, &defaults.pitchWheelRange);
    }
}

void MidiSynth::restoreDefaults(int channel)
{
    // A reset of all controllers leaves the channel volume, pan, balance,
    // bank, effect sends, sound controllers and the program as they are;
    // what a pass changed of them would carry over into the next one. The
    // data entry and parameter selects are left out: sending them would
    // change a parameter rather than restore one.
    const ChannelDefaults& defaults = m_defaults[channel];
    for (int controller = 0; controller < 120; ++controller) {
        if (controller == 6 || controller == 38 || (controller >= 96 && controller <= 101)) continue;
        int value = 0;
        if (fluid_synth_get_cc(m_synth, channel, controller, &value) == FLUID_OK &&
            value != defaults.controllers[controller])
            fluid_synth_cc(m_synth, channel, controller, defaults.controllers[controller]);
    }
    // As a program change, which picks from the drum kits on a channel made
    // a rhythm part (the bank select controllers are back at theirs above).
    int soundFont = 0, bank = 0, preset = 0;
    fluid_synth_get_program(m_synth, channel, &soundFont, &bank, &preset);
    if (bank != defaults.bank || preset != defaults.preset)
        fluid_synth_program_change(m_synth, channel, defaults.preset);
    int range = 0;
    if (fluid_synth_get_pitch_wheel_sens(m_synth, channel, &range) == FLUID_OK &&
        range != defaults.pitchWheelRange)
        fluid_synth_pitch_wheel_sens(m_synth, channel, defaults.pitchWheelRange);
}

void MidiSynth::render(float* interleavedStereo, uint32_t frames)
{
    // Each parallel section allocates its team of one afresh, and the
    // OpenMP runtime ends the process when that finds no memory.
    if (!SharedSoundFont::prepareThread() || !hasRoomFor(ParallelSectionMemory)) {
        // Out of memory: silence this time.
        std::fill_n(interleavedStereo, std::size_t{frames} * 2, 0.0f);
        return;
    }
    fluid_synth_write_float(m_synth, int(frames), interleavedStereo, 0, 2, interleavedStereo, 1, 2);
    m_framesIntoBlock = uint32_t((m_framesIntoBlock + uint64_t(frames)) % m_blockFrames);
}

void MidiSynth::setReverb(const MidiReverb& reverb)
{
    const double level = std::clamp(std::pow(10.0, (reverb.inputGainDb + reverb.mixDb) / 20.0), 0.0, 1.0);
    fluid_synth_set_reverb_group_roomsize(m_synth, -1, roomSizeFor(reverb.timeMs));
    fluid_synth_set_reverb_group_damp(m_synth, -1, std::clamp(1.0 - reverb.highFrequencyRatio, 0.0, 1.0));
    fluid_synth_set_reverb_group_level(m_synth, -1, level);
}

double MidiSynth::roomSizeFor(float timeMs)
{
    const double seconds = double(timeMs) / 1000.0;
    if (seconds <= DecaySecondsByRoomSize[0]) return 0.0;
    for (int i = 1; i <= RoomSizeSteps; ++i) {
        if (seconds <= DecaySecondsByRoomSize[i]) {
            const double below = DecaySecondsByRoomSize[i - 1], above = DecaySecondsByRoomSize[i];
            return (double(i - 1) + (seconds - below) / (above - below)) / RoomSizeSteps;
        }
    }
    return 1.0;
}

} // namespace Nerova::Sys
