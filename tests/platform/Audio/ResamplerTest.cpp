#include "support/AudioProbe.h"
#include "AudioTestRig.h"

#include <NerovaSys/Audio/Resampler.h>

#include "../../../platform/src/Audio/ResamplerKernels.h"

#include <gtest/gtest.h>

using namespace Nerova::Sys;
using namespace AudioTestRig;

namespace {

// A tone of `hz` at 44.1 kHz played at `ratio` into a 48 kHz output: the
// left channel from `skip` frames on.
std::vector<float> playTone(double hz, float ratio, size_t frames, size_t skip = 2048)
{
    OfflineEngine rig(48000);
    const auto tone = sineFloat(hz, 44100, 44100 * 3, 1, 0.5);
    SourceVoice* v = rig.voice(pcmFloat(1, 44100));
    v->submitSourceBuffer(bufferOf(tone));
    v->setFrequencyRatio(ratio);
    v->start();
    rig.render(skip);
    const auto out = rig.render(frames);
    v->destroy();
    return AudioProbe::channel(out, 2, 0);
}

TEST(Resampler, FrequencyRatioScalesTheTone)
{
    for (float ratio : {0.5f, 1.0f, 1.25f, 2.0f}) {
        SCOPED_TRACE(ratio);
        const auto heard = playTone(441.0, ratio, 24000);
        EXPECT_NEAR(AudioProbe::frequency(heard, 48000.0), 441.0 * ratio, 441.0 * ratio * 1e-4);
        // Level stays the source's: the kernel has unity gain.
        EXPECT_NEAR(AudioProbe::rms(heard), 0.5 / std::sqrt(2.0), 0.003);
    }
}

TEST(Resampler, ImagesOfAToneStayFarBelowIt)
{
    for (float ratio : {0.5f, 0.9f, 1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(ratio);
        const auto heard = playTone(1000.0, ratio, 16384);
        EXPECT_LT(AudioProbe::strongestSpurDb(heard, 48000.0, 1000.0 * ratio), -70.0);
    }
}

TEST(Resampler, HighTonesKeepTheirLevelAndLoseTheirImages)
{
    for (double hz : {5000.0, 10000.0, 15000.0}) {
        for (float ratio : {0.75f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz at " << ratio);
            const auto heard = playTone(hz, ratio, 16384);
            EXPECT_NEAR(20.0 * std::log10(AudioProbe::rms(heard) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
            EXPECT_LT(AudioProbe::strongestSpurDb(heard, 48000.0, hz * ratio), -70.0);
        }
    }
}

TEST(Resampler, ReadingFastRemovesWhatWouldFoldBack)
{
    // At twice the speed a 15 kHz tone would play at 30 kHz, above the
    // output's 24 kHz: it must vanish, not fold back to 18 kHz. Tones that
    // stay below keep their level.
    const auto folded = playTone(15000.0, 2.0f, 16384);
    EXPECT_LT(20.0 * std::log10(AudioProbe::rms(folded) / (0.5 / std::sqrt(2.0))), -60.0);
    for (double hz : {3000.0, 8000.0}) {
        SCOPED_TRACE(hz);
        const auto kept = playTone(hz, 2.0f, 16384);
        EXPECT_NEAR(20.0 * std::log10(AudioProbe::rms(kept) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
        EXPECT_LT(AudioProbe::strongestSpurDb(kept, 48000.0, hz * 2.0), -70.0);
    }
}

TEST(Resampler, EveryImageAndAliasStaysSeventyDecibelsDown)
{
    // Tones of a 44.1 kHz source played at several ratios into 48 kHz. What
    // lies within 0.9 of the lower of the two Nyquist frequencies (the
    // source's moved by the ratio, and the output's) plays at its level
    // within 0.5 dB, and every other component is at least 70 dB below the
    // tone's level; a tone the ratio moves above the output's Nyquist
    // frequency vanishes to that depth, rather than folding back.
    const double input = 0.5 / std::sqrt(2.0);
    for (double hz : {1000.0, 10000.0, 15000.0, 19000.0}) {
        for (float ratio : {0.5f, 0.92f, 1.09f, 1.5f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz at " << ratio);
            const double played = hz * ratio;
            const double lowerNyquist = std::min(22050.0 * ratio, 24000.0);
            const auto heard = playTone(hz, ratio, 16384);
            const double levelDb = 20.0 * std::log10(AudioProbe::rms(heard) / input);
            if (played > 24000.0) {
                EXPECT_LT(levelDb, -70.0);
                continue;
            }
            if (played <= 0.9 * lowerNyquist) {
                EXPECT_NEAR(levelDb, 0.0, 0.5);
            }
            EXPECT_LT(AudioProbe::strongestSpurDb(heard, 48000.0, played) + levelDb, -70.0);
        }
    }
}

TEST(Resampler, EveryKernelComputesTheSameSamples)
{
    // The vector kernels against the plain one, on noise at awkward steps.
    std::vector<float> input(4096);
    uint32_t seed = 99;
    for (float& x : input) {
        seed = seed * 1664525u + 1013904223u;
        x = float(int32_t(seed) >> 8) / float(1 << 23);
    }
    const ResamplerTable& table = ResamplerTable::instance();
    for (uint32_t channels : {1u, 2u}) {
        for (double step : {0.37, 0.9977, 1.8375}) {
            const uint32_t frames = 1003; // four at a time, then three
            std::vector<float> plain(frames * channels), sse(frames * channels), avx(frames * channels);
            ResamplerKernels::Run run{input.data(), channels, plain.data(), frames, 0x12345678u,
                uint64_t(step * double(Resampler::UnitStep))};
            ResamplerKernels::interpolateScalar(table, run);
            run.out = sse.data();
            ResamplerKernels::interpolateSse2(table, run);
            for (size_t i = 0; i < plain.size(); ++i)
                ASSERT_NEAR(sse[i], plain[i], 2e-6f) << channels << " " << i;
            if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
                run.out = avx.data();
                ResamplerKernels::interpolateAvx2(table, run);
                for (size_t i = 0; i < plain.size(); ++i)
                    ASSERT_NEAR(avx[i], plain[i], 2e-6f) << channels << " " << i;
                // The short kernel a benchmark compares with.
                const ShortResamplerTable& shortTable = ShortResamplerTable::instance();
                run.out = plain.data();
                ResamplerKernels::interpolateScalar(shortTable, run);
                run.out = avx.data();
                ResamplerKernels::interpolateAvx2(shortTable, run);
                for (size_t i = 0; i < plain.size(); ++i)
                    ASSERT_NEAR(avx[i], plain[i], 2e-6f) << "short " << channels << " " << i;
            }
        }
        // The stretched kernel, for reading faster than real time. The two
        // place the taps in the table with different roundings: they agree
        // to about -90 dB of full scale.
        for (double step : {1.13, 1.8375, 2.5}) {
            const uint32_t frames = 500;
            const uint32_t reach = uint32_t(std::ceil(ResamplerTable::HalfTaps * step));
            std::vector<float> plain(frames * channels), avx(frames * channels);
            ResamplerKernels::WideRun run{input.data() + size_t(reach) * channels, channels, plain.data(),
                frames, 0x9abcdef0u, uint64_t(step * double(Resampler::UnitStep)), reach};
            ResamplerKernels::interpolateWide(table, run);
            if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
                run.out = avx.data();
                ResamplerKernels::interpolateWideAvx2(table, run);
                for (size_t i = 0; i < plain.size(); ++i)
                    ASSERT_NEAR(avx[i], plain[i], 4e-5f) << channels << " step " << step << " " << i;
            }
        }
    }
}

TEST(Resampler, WholeFrameStepsCopyAndOthersBlend)
{
    struct Source : ResamplerSource {
        uint32_t next = 1;
        uint32_t read(float* out, uint32_t frames) override
        {
            for (uint32_t i = 0; i < frames; ++i) out[i] = float(next++);
            return frames;
        }
    };
    Source ramp;
    Resampler r(1, 64, 4.0);
    std::vector<float> workspace(r.workspaceSamples());
    float out[64];
    EXPECT_EQ(r.process(ramp, out, 64, Resampler::UnitStep, workspace.data()), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], float(i + 1));
    EXPECT_EQ(r.process(ramp, out, 64, Resampler::UnitStep, workspace.data()), 64u);
    // A straight line stays a straight line at any fraction (once the taps
    // reach no further back than the line), to a few parts in 100,000, and
    // the position advances by the step.
    EXPECT_EQ(r.process(ramp, out, 64, Resampler::UnitStep / 4, workspace.data()), 16u);
    for (int i = 0; i < 64; ++i) {
        const float line = 129.0f + 0.25f * float(i);
        EXPECT_NEAR(out[i], line, line * 3e-5f) << i;
    }
    EXPECT_EQ(r.process(ramp, out, 10, Resampler::UnitStep * 3, workspace.data()), 30u);
    for (int i = 0; i < 10; ++i) {
        const float line = 145.0f + 3.0f * float(i);
        EXPECT_NEAR(out[i], line, line * 3e-5f) << i;
    }
}

} // namespace
