/*
 * Renders five sounds of differing rate, channel count, pitch and player kind together, then each
 * of them alone, and checks that the mix is the sample-by-sample sum of the solo renders. The part
 * table drives renderMix, which builds a fresh rig, decoders and players per call and starts each
 * sound by the number of the polling pass. Both kinds of render therefore share one timeline, and
 * the sums can be compared index by index.
 */
#include "OutputTestRig.h"

#include <functional>
#include <memory>

using namespace OutputTest;

namespace {

constexpr uint32_t Rate = 44100;

// One sound of the mix: what it plays, how, and the polling pass it starts at.
struct Part {
    const char* name;
    Kind kind;
    std::function<RefPtr<TestDecoder>()> data;
    bool loop;
    float volume;
    float pitch;
    uint32_t startPass;
    uint32_t againPass = 0; // played once more from the start (0: not)
};

// A pass lasts ten milliseconds here, so the effect started at passes 80 and 140 lasts 70 passes
// and is restarted while still sounding. Amplitude times volume over the five parts adds up to
// 0.715, which keeps the sum below full scale even if every peak met.
std::vector<Part> gameParts()
{
    return {
        {"streamed looping piece", Kind::Streaming,
            [] {
                RefPtr<TestDecoder> d(new TestDecoder(sine16(220.0, Rate, Rate * 3, 2, 0.2), 2, Rate));
                // The loop covers frames 22050 to 80850, so the piece first wraps after 1.83
                // seconds and again after 3.17.
                d->setLoop(Rate / 2, Rate + Rate / 3);
                return d;
            },
            true, 0.8f, 1.0f, 0},
        {"mono effect at 22050 Hz", Kind::OnMemory,
            [] {
                return RefPtr<TestDecoder>(new TestDecoder(sine16(660.0, 22050, 11025, 1, 0.2), 1, 22050));
            },
            false, 1.0f, 1.0f, 20},
        {"stereo effect at 48000 Hz, pitched", Kind::OnMemory,
            [] {
                return RefPtr<TestDecoder>(new TestDecoder(sine16(1000.0, 48000, 19200, 2, 0.15), 2, 48000));
            },
            false, 0.7f, 1.3f, 45},
        {"mono effect at 44100 Hz, twice", Kind::OnMemory,
            [] { return RefPtr<TestDecoder>(new TestDecoder(sine16(330.0, Rate, 30870, 1, 0.2), 1, Rate)); },
            false, 1.0f, 1.0f, 80, 140},
        {"streamed effect at 32000 Hz", Kind::Streaming,
            [] {
                return RefPtr<TestDecoder>(new TestDecoder(sine16(500.0, 32000, 40000, 1, 0.1), 1, 32000));
            },
            false, 0.5f, 0.8f, 130},
    };
}

// Renders `passes` polling passes of the parts whose indices are listed; each
// starts at its pass, and again at its second pass when it has one.
std::vector<float> renderMix(
    const std::vector<Part>& parts, const std::vector<size_t>& which, uint32_t passes)
{
    OutputRig rig(Rate);
    std::vector<RefPtr<TestDecoder>> data;
    std::vector<RefPtr<XAudio2AudioPlayerBase>> players;
    for (size_t i : which) {
        // The decoder is made anew for each render, so no read position carries over from the mix
        // to a solo render.
        data.push_back(parts[i].data());
        players.push_back(rig.player(parts[i].kind, data.back().get()));
        players.back()->setLoopEnabled(parts[i].loop);
        players.back()->setVolume(parts[i].volume);
        players.back()->setPitch(parts[i].pitch);
    }
    std::vector<float> out;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        for (size_t k = 0; k < which.size(); ++k) {
            const Part& part = parts[which[k]];
            // Starting before the render puts the first frame at the start of this pass's quantum,
            // at the same output index in the mix and alone.
            if (pass == part.startPass || (part.againPass != 0 && pass == part.againPass)) players[k]->play();
        }
        const auto block = rig.run(1);
        out.insert(out.end(), block.begin(), block.end());
        for (auto& p : players) p->polling();
    }
    return out;
}

TEST(GameMix, MixEqualsTheSumOfItsIndividuallyRenderedParts)
{
    const std::vector<Part> parts = gameParts();
    const uint32_t passes = 400; // four seconds: the piece loops twice
    std::vector<size_t> all;
    for (size_t i = 0; i < parts.size(); ++i) all.push_back(i);
    const auto mix = renderMix(parts, all, passes);

    std::vector<double> sum(mix.size(), 0.0);
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto alone = renderMix(parts, {i}, passes);
        ASSERT_EQ(alone.size(), mix.size());
        // A part silent in both renders would pass the sum check unnoticed.
        EXPECT_GT(AudioProbe::peak(alone), 0.05) << parts[i].name << " is heard";
        for (size_t s = 0; s < alone.size(); ++s) sum[s] += alone[s];
    }
    double worst = 0;
    for (size_t s = 0; s < mix.size(); ++s) worst = std::max(worst, std::fabs(mix[s] - sum[s]));
    EXPECT_LT(worst, 1e-6);
}

} // namespace
