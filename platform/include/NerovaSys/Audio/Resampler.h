#pragma once

#include <NerovaSys/Audio/ResamplerTable.h>

#include <cstddef>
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
// A resampler holds only the few frames around its position (history and
// look-ahead); the input of a call is gathered in a workspace the caller
// lends, so that a mixer running many voices reuses one block of memory that
// stays in the cache instead of one per voice.
//
// Steps are 32.32 fixed point: source frames advanced per output frame.
class Resampler {
public:
    static constexpr uint32_t FractionBits = 32;
    static constexpr uint64_t UnitStep = uint64_t(1) << FractionBits;

    // `maxStep` bounds the steps that process() is given, `maxFrames` the
    // output frames per call; the workspace is sized from both.
    Resampler(uint32_t channels, uint32_t maxFrames, double maxStep);

    // The step for playing a `sourceRate` stream at `ratio` into `outputRate`.
    static uint64_t stepFor(uint32_t sourceRate, double ratio, uint32_t outputRate);

    // Floats the workspace of process() must hold.
    std::size_t workspaceSamples() const { return std::size_t(m_capacity) * m_channels; }

    // Writes `frames` interleaved output frames (frames <= maxFrames, step <=
    // maxStep) and answers the whole source frames the position advanced.
    uint32_t process(ResamplerSource& source, float* out, uint32_t frames, uint64_t step, float* workspace);
    // The source frames the next process() of `frames` frames at `step`
    // reads, for a caller that prepares them ahead.
    uint32_t framesToRead(uint32_t frames, uint64_t step) const
    {
        const uint32_t input = inputFor(frames, step);
        return input > m_buffered ? input - m_buffered : 0;
    }

    // Pass-through, for callers that copy whole frames straight from their
    // source at a step of one: true when `step` would copy unchanged.
    bool passesThrough(uint64_t step) const { return step == UnitStep && m_fraction == 0; }
    // Frames already read from the source beyond the position, and where they
    // are; a pass-through plays these before reading the source again.
    uint32_t framesAhead() const { return m_buffered - m_history; }
    const float* aheadFrames() const { return &m_held[std::size_t(m_history) * m_channels]; }
    // Moves the position over `frames` frames passed through: first the frames
    // ahead, then `frames - framesAhead()` frames played from the source, of
    // which the caller hands the last ones (up to historyFrames()) to
    // remember(), zeros standing for frames the source did not have.
    void passThrough(uint32_t frames);
    void remember(const float* interleaved, uint32_t frames);
    uint32_t historyFrames() const { return m_history; }

    // Forgets the history and the fractional position: the next frame read
    // plays first, at a whole-frame position.
    void reset();

    uint32_t getChannelCount() const { return m_channels; }
    // Asks the processor for the frames held between calls.
    void prefetch() const
    {
        __builtin_prefetch(m_held.data());
        __builtin_prefetch(m_held.data() + 16);
    }
    // Input frames held for the next call (history and look-ahead).
    uint32_t bufferedFrames() const { return m_buffered; }

private:
    // Frames from the first tap that process() must hold for the call: the
    // last output's taps, and enough that the next call still finds its
    // history after the shift.
    uint32_t inputFor(uint32_t frames, uint64_t step) const;
    void interpolate(const float* firstTap, float* out, uint32_t frames, uint64_t step) const;

    uint32_t m_channels;
    bool m_short; // the short kernel instead of the full one, for benchmarks
    uint32_t m_history; // frames kept before the position
    uint32_t m_capacity; // frames the workspace must hold
    uint32_t m_buffered = 0; // frames held, starting at the first tap
    uint32_t m_fraction = 0; // position between two frames; the frame at
        // the position is m_held[m_history]
    std::vector<float> m_held; // history and look-ahead between calls
};

} // namespace Nerova::Sys
