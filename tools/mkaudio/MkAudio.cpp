// nerova-mkaudio: writes the sounds of the demo host and the black-box tests
// into a directory: a looping BGM (Ogg with loop comments, and the same music
// as WAVE, MP3 and MIDI), a BGS, an ME and a few short SEs in several WAVE
// formats. Everything is synthesised here and the output is the same on every
// run, so tests may compare with it.
//
//     nerova-mkaudio OUTPUT_DIR

#include "support/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Nerova::Fixtures;

namespace {

constexpr uint32_t Rate = 44100;

// A note with a few harmonics, a short attack and an exponential decay.
Signal note(double frequency, double seconds, uint32_t rate, double amplitude)
{
    Signal s = silence(seconds, rate, 1);
    const double attack = 0.01 * rate;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = std::min(1.0, static_cast<double>(i) / attack) * std::exp(-3.0 * t / seconds);
        double v = 0;
        for (int h = 1; h <= 3; ++h) {
            v += std::sin(2.0 * std::numbers::pi * frequency * h * t) / (h * h);
        }
        s.samples[i] = static_cast<float>(amplitude * envelope * v);
    }
    return s;
}

// Adds a mono signal into `into` from frame `at`, panned between the channels
// (pan -1 left .. 1 right; mono targets take it whole).
void mix(Signal& into, const Signal& mono, size_t at, double pan = 0)
{
    const double left =
        into.channels == 1 ? 1.0 : std::cos((pan + 1) * std::numbers::pi / 4) * std::sqrt(2.0);
    const double right =
        into.channels == 1 ? 1.0 : std::sin((pan + 1) * std::numbers::pi / 4) * std::sqrt(2.0);
    for (size_t i = 0; i < mono.samples.size() && at + i < into.frames(); ++i) {
        into.samples[(at + i) * into.channels] += static_cast<float>(mono.samples[i] * left);
        if (into.channels > 1) {
            into.samples[(at + i) * into.channels + 1] += static_cast<float>(mono.samples[i] * right);
        }
    }
}

double midiFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// The BGM: a 2-second intro, then a 6-second phrase that loops (C, A minor,
// F, G at 120 beats per minute, half a second per beat).
constexpr uint32_t LoopStart = 2 * Rate;
constexpr uint32_t LoopLength = 6 * Rate;
constexpr double Beat = 0.5;

struct BgmNote {
    double beat;
    int key;
    double beats;
};

std::vector<BgmNote> bgmNotes()
{
    std::vector<BgmNote> notes = {{0, 60, 2}, {1, 64, 1}, {2, 67, 2}}; // intro: a rising C chord
    const int chords[4][3] = {{48, 60, 64}, {45, 57, 60}, {41, 57, 65}, {43, 59, 62}};
    const int melody[12] = {72, 71, 67, 69, 72, 76, 77, 76, 72, 74, 71, 67};
    for (int bar = 0; bar < 4; ++bar) {
        const double start = 4 + bar * 3.0;
        for (int key : chords[bar]) {
            notes.push_back({start, key, 3});
        }
        for (int i = 0; i < 3; ++i) {
            notes.push_back({start + i, melody[bar * 3 + i], 1});
        }
    }
    return notes;
}

Signal bgm()
{
    Signal s = silence(8.0, Rate, 2);
    for (const auto& n : bgmNotes()) {
        const double pan = n.key < 55 ? -0.5 : n.key > 70 ? 0.4 : 0.0;
        mix(s, note(midiFrequency(n.key), n.beats * Beat, Rate, n.key > 70 ? 0.18 : 0.12),
            static_cast<size_t>(n.beat * Beat * Rate), pan);
    }
    return s;
}

Bytes bgmMidi()
{
    // 480 ticks per quarter, 120 bpm: one beat is 480 ticks. Control change 111
    // marks the loop start.
    MidiFileWriter midi(480);
    const size_t conductor = midi.addTrack();
    midi.tempo(conductor, 0, 500000).meta(conductor, 0, 0x03, {'B', 'G', 'M'});
    const size_t track = midi.addTrack();
    midi.programChange(track, 0, 0, 0).controlChange(track, 0, 0, 7, 100);
    struct Event {
        uint32_t tick;
        bool on;
        int key;
    };
    std::vector<Event> events;
    for (const auto& n : bgmNotes()) {
        events.push_back({static_cast<uint32_t>(n.beat * 480), true, n.key});
        events.push_back({static_cast<uint32_t>((n.beat + n.beats) * 480), false, n.key});
    }
    std::stable_sort(events.begin(), events.end(),
        [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : !a.on && b.on; });
    uint32_t now = 0;
    bool loopMarked = false;
    for (const auto& e : events) {
        if (!loopMarked && e.tick >= 4 * 480) {
            midi.loopPoint(track, 4 * 480 - now);
            now = 4 * 480;
            loopMarked = true;
        }
        if (e.on) {
            midi.noteOn(track, e.tick - now, 0, static_cast<uint8_t>(e.key), 90);
        } else {
            midi.noteOff(track, e.tick - now, 0, static_cast<uint8_t>(e.key));
        }
        now = e.tick;
    }
    return midi.bytes();
}

// Wind: noise through a gentle low-pass, slowly swelling; loops as a whole.
Signal bgs()
{
    Signal s = noise(4.0, Rate, 2, 42, 0.6);
    float state[2] = {0, 0};
    for (size_t i = 0; i < s.frames(); ++i) {
        const double swell =
            0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / s.frames());
        for (int c = 0; c < 2; ++c) {
            float& v = s.samples[i * 2 + c];
            state[c] += 0.05f * (v - state[c]);
            v = static_cast<float>(state[c] * swell);
        }
    }
    return s;
}

// A short fanfare: C E G C rising, then the chord held.
Signal me()
{
    Signal s = silence(2.5, Rate, 2);
    const int keys[4] = {60, 64, 67, 72};
    for (int i = 0; i < 4; ++i) {
        mix(s, note(midiFrequency(keys[i]), i == 3 ? 1.9 : 0.4, Rate, 0.2),
            static_cast<size_t>(i * 0.15 * Rate), -0.3 + 0.2 * i);
    }
    return s;
}

Signal shortTone(std::vector<double> frequencies, double each, uint32_t rate, uint16_t channels)
{
    Signal s = silence(each * static_cast<double>(frequencies.size()), rate, channels);
    for (size_t i = 0; i < frequencies.size(); ++i) {
        mix(s, note(frequencies[i], each, rate, 0.35),
            static_cast<size_t>(static_cast<double>(i) * each * rate));
    }
    return s;
}

Signal hit()
{
    Signal s = noise(0.12, 22050, 1, 3, 0.8);
    for (size_t i = 0; i < s.samples.size(); ++i) {
        s.samples[i] *= static_cast<float>(std::exp(-40.0 * static_cast<double>(i) / 22050));
    }
    return s;
}

struct Output {
    std::string name;
    Bytes bytes;
    std::string what;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: nerova-mkaudio OUTPUT_DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::vector<Output> outputs;
    try {
        const Signal music = bgm();
        OggOptions loop;
        loop.comments = loopComments(LoopStart, LoopLength);
        loop.comments.push_back("TITLE=Nerova demo BGM");
        Mp3Options mp3;
        mp3.id3v2 = true;
        mp3.title = "Nerova demo BGM";
        WaveOptions s24;
        s24.format = SampleFormat::Pcm24;
        WaveOptions u8;
        u8.format = SampleFormat::Pcm8;
        WaveOptions f32;
        f32.format = SampleFormat::Float32;
        f32.extensible = true;

        outputs = {
            {"bgm_loop.ogg", makeOgg(music, loop), "BGM, 8 s, loops 2 s + 6 s (LOOPSTART/LOOPLENGTH)"},
            {"bgm_loop.wav", makeWave(music), "the same music, 16-bit stereo 44.1 kHz"},
            {"bgm_loop.mp3", makeMp3(music, mp3), "the same music, MP3 128 kbit/s with an ID3v2 tag"},
            {"bgm_loop.mid", bgmMidi(), "the same notes as MIDI, loop point (CC 111) at beat 4"},
            {"bgs_wind.ogg", makeOgg(bgs()), "BGS, 4 s of wind"},
            {"bgs_wind.wav", makeWave(bgs()), "the same wind, 16-bit stereo"},
            {"me_fanfare.ogg", makeOgg(me()), "ME, 2.5 s fanfare"},
            {"me_fanfare.wav", makeWave(me()), "the same fanfare, 16-bit stereo"},
            {"se_beep.wav", makeWave(shortTone({880}, 0.15, Rate, 1)), "SE, 0.15 s 880 Hz, 16-bit mono"},
            {"se_coin.wav", makeWave(shortTone({988, 1319}, 0.08, 48000, 2), s24),
                "SE, two tones, 24-bit 48 kHz"},
            {"se_hit.wav", makeWave(hit(), u8), "SE, noise burst, 8-bit mono 22.05 kHz"},
            {"se_chime.wav", makeWave(shortTone({1047, 1568}, 0.25, Rate, 2), f32),
                "SE, chime, 32-bit float (extensible)"},
            {"se_chime.ogg", makeOgg(shortTone({1047, 1568}, 0.25, Rate, 2)), "SE, the same chime as Ogg"},
        };
        fs::create_directories(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nerova-mkaudio: %s\n", e.what());
        return 1;
    }
    for (const auto& out : outputs) {
        const fs::path path = dir / out.name;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(
            reinterpret_cast<const char*>(out.bytes.data()), static_cast<std::streamsize>(out.bytes.size()));
        if (!file) {
            std::fprintf(stderr, "nerova-mkaudio: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%-16s %8zu bytes  %s\n", out.name.c_str(), out.bytes.size(), out.what.c_str());
    }
    return 0;
}
