#pragma once

#include <NerovaSys/Audio/ResamplerTable.h>

#include <cstdint>
#include <vector>

namespace Nerova::Sys {

// Where a resampler takes its input: a continuous stream of interleaved float
// frames. read() fills exactly `frames` frames and answers how many of them
// are real data; the rest are zeros (the source ran dry).
class ResamplerSource {
public:
    virtual ~ResamplerSource() = default;
    virtual uint32_t read(float* interleaved, uint32_t frames) = 0;
};

// Converts a stream of frames from one rate to another with the interpolation
// kernel of ResamplerTable. It keeps its input history between calls, so a
// source that joins buffers or wraps loops stays seamless. A step of exactly
// one frame at a whole-frame position copies the samples unchanged. Reading
// the source much faster than one frame per output frame stretches the
// kernel, so that what lies above the output's Nyquist frequency is removed
// rather than folded back.
//
// Steps are 32.32 fixed point: source frames advanced per output frame.
class Resampler {
public:
    static constexpr uint32_t FractionBits = 32;
    static constexpr uint64_t UnitStep = uint64_t(1) << FractionBits;

    // `maxStep` bounds the steps that process() is given, `maxFrames` the
    // output frames per call; the input buffer is sized from both.
    Resampler(uint32_t channels, uint32_t maxFrames, double maxStep);

    // The step for playing a `sourceRate` stream at `ratio` into `outputRate`.
    static uint64_t stepFor(uint32_t sourceRate, double ratio, uint32_t outputRate);

    // Writes `frames` interleaved output frames (frames <= maxFrames, step <=
    // maxStep) and answers the whole source frames the position advanced.
    uint32_t process(ResamplerSource& source, float* out, uint32_t frames, uint64_t step);

    // Forgets the history and the fractional position: the next frame read
    // plays first, at a whole-frame position.
    void reset();

    uint32_t getChannelCount() const { return channels_; }
    // Input frames held for the next call (history and look-ahead).
    uint32_t bufferedFrames() const { return buffered_; }

private:
    void interpolate(const float* firstTap, float* out, uint32_t frames, uint64_t step) const;

    uint32_t channels_;
    uint32_t history_;           // frames kept before the position
    uint32_t capacity_;          // frames the input buffer can hold
    uint32_t buffered_ = 0;      // frames held, starting at the first tap
    uint32_t fraction_ = 0;      // position between two frames; the frame at
                                 // the position is input_[history_]
    std::vector<float> input_;
};

} // namespace Nerova::Sys
