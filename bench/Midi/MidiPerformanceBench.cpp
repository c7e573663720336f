// The cost of playing a General MIDI piece through a performance, against
// FluidSynth playing the same file with its own player, the time from play
// to the first sound of a further piece once the SoundFont is loaded, and
// files at the format's limits: loading one of 49,000 tracks, a loop far
// shorter than a frame, and a long history of channel state played again at
// a loop seam or from a start point (the longest block, not the mean, is
// what stalls the mix).

#include "Support/InterleavedMain.h"
#include "support/GmPieces.h"
#include "support/SmfWriter.h"

#include <NerovaSys/Midi/MidiPerformance.h>

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace Nerova::Sys;

constexpr uint32_t Rate = 48000;
constexpr uint32_t Block = 512;
constexpr int Bars = 8; // sixteen seconds
constexpr size_t Frames = size_t(Bars) * 2 * Rate;

const std::vector<uint8_t>& piece()
{
    static const std::vector<uint8_t> bytes = Nerova::Test::moderatelyLoudPiece(Bars);
    return bytes;
}

void BM_PerformanceRendersPiece(benchmark::State& state)
{
    std::unique_ptr<MidiSegment> segment;
    MidiSegment::load(piece().data(), piece().size(), segment);
    std::unique_ptr<MidiPerformance> performance;
    if (audioFailed(MidiPerformance::create(Rate, performance))) {
        state.SkipWithError("no SoundFont");
        return;
    }
    std::vector<float> out(Block * 2);
    for (auto _ : state) {
        performance->play(*segment);
        for (size_t done = 0; done < Frames; done += Block) {
            performance->render(out.data(), Block);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["realtime_x"] =
        benchmark::Counter(double(Frames) / Rate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerformanceRendersPiece)->Unit(benchmark::kMillisecond);

// FluidSynth on its own: its player in sample timing on a synth of the same
// settings, rendering with fluid_synth_write_float.
void BM_FluidSynthPlayerRendersPiece(benchmark::State& state)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", Rate);
    fluid_settings_setnum(settings, "synth.gain", 0.55);
    fluid_settings_setint(settings, "synth.polyphony", 256);
    fluid_settings_setint(settings, "synth.threadsafe-api", 0);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, "/usr/share/sounds/sf2/default-GM.sf2", 1) == FLUID_FAILED) {
        state.SkipWithError("no SoundFont");
    } else {
        std::vector<float> out(Block * 2);
        for (auto _ : state) {
            fluid_synth_system_reset(synth);
            fluid_player_t* player = new_fluid_player(synth);
            fluid_player_add_mem(player, piece().data(), piece().size());
            fluid_player_play(player);
            for (size_t done = 0; done < Frames; done += Block) {
                fluid_synth_write_float(synth, Block, out.data(), 0, 2, out.data(), 1, 2);
                benchmark::DoNotOptimize(out.data());
            }
            delete_fluid_player(player);
        }
        state.counters["realtime_x"] = benchmark::Counter(
            double(Frames) / Rate * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(BM_FluidSynthPlayerRendersPiece)->Unit(benchmark::kMillisecond);

// A second piece while a first performance holds the SoundFont: create the
// performance, load the file, play, and render blocks until sound comes out.
void BM_SecondPiecePlayToFirstSound(benchmark::State& state)
{
    std::unique_ptr<MidiPerformance> first;
    if (audioFailed(MidiPerformance::create(Rate, first))) {
        state.SkipWithError("no SoundFont");
        return;
    }
    std::vector<float> out(Block * 2);
    for (auto _ : state) {
        std::unique_ptr<MidiSegment> segment;
        MidiSegment::load(piece().data(), piece().size(), segment);
        std::unique_ptr<MidiPerformance> second;
        MidiPerformance::create(Rate, second);
        second->play(*segment);
        bool heard = false;
        for (int block = 0; block < 100 && !heard; ++block) {
            second->render(out.data(), Block);
            for (float v : out) heard = heard || std::fabs(v) > 1e-4f;
        }
        if (!heard) state.SkipWithError("no sound");
        state.PauseTiming();
        second.reset(); // deleting is not part of starting
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SecondPiecePlayToFirstSound)->Unit(benchmark::kMillisecond);

// A file of one long track and 49,000 one-event tracks (about 950 KB): the
// tracks merge into one list of events.
void BM_LoadOfFortyNineThousandTracks(benchmark::State& state)
{
    static const std::vector<uint8_t> file = Nerova::Test::DegenerateMidi::manyTracks(49000, 20000);
    for (auto _ : state) {
        std::unique_ptr<MidiSegment> segment;
        if (audioFailed(MidiSegment::load(file.data(), file.size(), segment))) state.SkipWithError("refused");
        benchmark::DoNotOptimize(segment.get());
    }
    state.counters["kilobytes"] = double(file.size()) / 1024.0;
}
BENCHMARK(BM_LoadOfFortyNineThousandTracks)->Unit(benchmark::kMillisecond);

// `messages` messages of channel state at the first tick that all matter at
// a seam or a start point: registered parameters selected and set by data
// entry over the sixteen channels. A note at the first beat, and the piece
// ends nine seconds on (120 beats per minute).
std::vector<uint8_t> stateHistory(uint32_t messages)
{
    Nerova::Test::SmfWriter writer(480);
    auto& track = writer.track();
    for (uint32_t i = 0; i < messages / 4; ++i) {
        const uint8_t channel = uint8_t(i % 16);
        track.control(channel, 101, 0).control(channel, 100, uint8_t(i % 3));
        track.control(channel, 6, uint8_t(i % 128)).control(channel, 38, uint8_t(i / 16 % 128));
    }
    track.at(480).note(0, 60, 100, 240).at(480 * 18).endOfTrack();
    return writer.bytes();
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Plays the history from `startPoint` with the loop from the first beat on,
// renders `seconds` in blocks, and reports the longest play call and the
// longest block of any iteration.
void renderStateHistory(benchmark::State& state, uint64_t startPoint, double seconds)
{
    const std::vector<uint8_t> file = stateHistory(uint32_t(state.range(0)));
    std::unique_ptr<MidiSegment> segment;
    MidiSegment::load(file.data(), file.size(), segment);
    segment->setLoopPoints(768, 0);
    segment->setRepeats(MidiPlaySettings::RepeatForever);
    segment->setStartPoint(startPoint);
    std::unique_ptr<MidiPerformance> performance;
    if (audioFailed(MidiPerformance::create(Rate, performance))) {
        state.SkipWithError("no SoundFont");
        return;
    }
    std::vector<float> out(Block * 2);
    double worstPlay = 0;
    double worstBlock = 0;
    const size_t blocks = size_t(seconds * Rate / Block);
    for (auto _ : state) {
        const Clock::time_point played = Clock::now();
        performance->play(*segment);
        worstPlay = std::max(worstPlay, millisecondsSince(played));
        for (size_t block = 0; block < blocks; ++block) {
            const Clock::time_point begun = Clock::now();
            performance->render(out.data(), Block);
            worstBlock = std::max(worstBlock, millisecondsSince(begun));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["worst_play_ms"] = worstPlay;
    state.counters["worst_block_ms"] = worstBlock;
    state.counters["block_ms"] = 1000.0 * Block / Rate;
}

// Through the first seam, nine seconds on: the history is played again there.
void BM_SeamAfterALongStateHistory(benchmark::State& state) { renderStateHistory(state, 0, 9.5); }
BENCHMARK(BM_SeamAfterALongStateHistory)->Arg(300000)->Unit(benchmark::kMillisecond);

// From a start point past the history, which is played before the first block.
void BM_StartPointAfterALongStateHistory(benchmark::State& state) { renderStateHistory(state, 768, 0.5); }
BENCHMARK(BM_StartPointAfterALongStateHistory)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Nerova::Bench::runInterleaved(argc, argv); }
