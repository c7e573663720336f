/*
 * Renders players through an OutputRig into interleaved stereo floats and compares the result with
 * what the decoder was given. The decoder mostly holds marker PCM, whose level names its frame and
 * channel, so a lost, repeated or shifted frame fails an exact comparison. A test makes a rig, a
 * decoder and a player, acts on the player, runs the rig for a number of frames, and checks both
 * the output and the state the player reports. Consecutive runs continue one timeline, so later
 * checks add the frames already heard. Failures are injected through AudioTestHooks just before
 * the call that should meet them.
 */
#include "OutputTestRig.h"

#include <Nerova/Base/Exception.h>

using namespace OutputTest;

namespace {

// Used for the device and for the test data alike. With equal rates and pitch 1 each source frame
// gives one output frame, which is what allows exact equality instead of a tolerance.
constexpr uint32_t Rate = 44100;
constexpr Kind Kinds[] = {Kind::OnMemory, Kind::Streaming};

// Frames [from, to) of `out` hold the marker frames starting at `first`.
void expectMarkers(const std::vector<float>& out, size_t from, size_t to, uint32_t first)
{
    // The range is not clamped, so `to` must not exceed the frames in `out`. A failing ASSERT
    // leaves only this helper, and the calling test goes on.
    for (size_t i = from; i < to; ++i)
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(out[i * 2 + c], markerLevel(uint32_t(first + i - from), c))
                << "frame " << i << " channel " << c;
}

void expectSilence(const std::vector<float>& out, size_t from, size_t to)
{
    // The end is clamped to the output, so a range reaching past it is checked only as far as
    // samples exist, and a range wholly past it passes without checking one.
    for (size_t i = from * 2; i < std::min(out.size(), to * 2); ++i)
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
}

// Stop and pause glide out over this many frames, resume glides back in.
constexpr uint32_t GlideFrames = 256;
// In rises from 1/256 to full level, Out falls from 255/256 to exactly zero.
enum class Glide { In, Out };

// Frames [from, from + GlideFrames) of `out` hold the marker frames starting
// at `first`, at the level of a glide: (k + 1) / GlideFrames of the way.
void expectGlide(const std::vector<float>& out, size_t from, uint32_t first, Glide glide)
{
    // All GlideFrames frames are read without a bounds check, so `out` must hold at least 256
    // frames after `from`.
    for (uint32_t k = 0; k < GlideFrames; ++k) {
        // Dividing by a power of two is exact in float, so the products below can be compared for
        // equality. For k = 0 this is 1/256, for k = 255 it is 1.
        const float t = float(k + 1) / float(GlideFrames);
        // Out runs from 1 towards 0: k = 0 gives 255/256 and k = 255 gives 0, so the last frame of
        // the glide is already silent.
        const float level = glide == Glide::In ? t : 1.0f + (0.0f - 1.0f) * t;
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(out[(from + k) * 2 + c], markerLevel(first + k, c) * level) << "glide frame " << k;
    }
}

TEST(AudioPlayer, PlaysTheDecodedPcmSampleForSampleAndReportsTheEnd)
{
    // Longer than two streaming buffers, and not a whole number of them.
    const uint32_t frames = Rate * 2 + 12345;
    // 88200 + 12345 = 100545 frames, so the last streaming buffer is only partly filled and its
    // end must not be padded with stale sound.
    for (Kind kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(frames, 2), 2, Rate));
        auto player = rig.player(kind, decoder.get());
        player->play();
        EXPECT_EQ(player->getPlayingState(), PlayingState::Playing);
        // Half a second more than the data is rendered, so that both the silence after the last
        // frame and the player's own move to Stopped can be seen.
        const auto out = rig.run(frames + Rate / 2, {player.get()});
        expectMarkers(out, 0, frames, 0);
        expectSilence(out, frames, frames + Rate / 2);
        EXPECT_FALSE(player->polling());
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->getPlayingState(), PlayingState::Stopped);
        // Reaching the end also gives up the voice, not just the playing state.
        EXPECT_EQ(player->getSourceVoice(), nullptr);
    }
}

TEST(AudioPlayer, PlayedAgainAfterTheEndPlaysTheWholeDataAgain)
{
    // A little over one second, so the second play must start from the first buffer again and not
    // from the one that was read last.
    const uint32_t frames = Rate + 1000;
    for (Kind kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(frames, 2), 2, Rate));
        auto player = rig.player(kind, decoder.get());
        player->play();
        // The 2000 extra frames let the player notice its end. Without them the second play()
        // would restart a sound that is still playing, which is another case.
        rig.run(frames + 2000, {player.get()});
        ASSERT_FALSE(player->isPlaying());
        player->play();
        const auto out = rig.run(frames + 2000, {player.get()});
        expectMarkers(out, 0, frames, 0);
        expectSilence(out, frames, frames + 2000);
        // Two plays come to two resets in all: playing again has to rewind the decoder, and
        // rewinding more often than once for each play would be wrong too. The count is asked only
        // of the streaming player.
        if (kind == Kind::Streaming) {
            EXPECT_EQ(decoder->resets(), 2);
        }
    }
}

TEST(AudioPlayer, PauseHoldsThePositionAndResumeContinuesFromIt)
{
    // 132300 frames, enough to be far from the end when the pause comes after 22050 + 1234 = 23284
    // frames.
    const uint32_t frames = Rate * 3;
    for (Kind kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(frames, 2), 2, Rate));
        auto player = rig.player(kind, decoder.get());
        player->pause(true); // stopped: nothing to pause
        EXPECT_FALSE(player->isPausing());
        player->play();
        player->pause(false); // not paused: nothing to continue
        auto out = rig.run(Rate / 2 + 1234, {player.get()});
        // The position is taken from what was rendered, and every later expectation is counted
        // from it.
        const size_t before = out.size() / 2;
        expectMarkers(out, 0, before, 0);

        player->pause(true);
        // A second pause must change nothing. If it began another glide or moved the position, the
        // checks on `paused` and `resumeAt` would fail.
        player->pause(true);
        EXPECT_EQ(player->getPlayingState(), PlayingState::Paused);
        EXPECT_TRUE(player->polling());
        // Longer than the streaming queue: a paused player must not refill.
        // The pause glides out over the frames after it, then holds silence.
        const auto paused = rig.run(Rate * 3, {player.get()});
        expectGlide(paused, 0, uint32_t(before), Glide::Out);
        expectSilence(paused, GlideFrames, Rate * 3);
        // The frames of the fading glide count as played: 23284 + 256 = 23540 is the next frame to
        // be heard, and none of the paused time is added.
        const uint32_t resumeAt = uint32_t(before) + GlideFrames;
        EXPECT_EQ(player->getPlayedSamples(), resumeAt);

        // On with the frame after the last one heard, gliding back in.
        player->pause(false);
        EXPECT_EQ(player->getPlayingState(), PlayingState::Playing);
        // 132300 - 23540 = 108760 frames are left, and a quarter of a second more shows the end.
        const auto after = rig.run(frames - resumeAt + Rate / 4, {player.get()});
        expectGlide(after, 0, resumeAt, Glide::In);
        // The first 256 frames after the resume are scaled by the glide, so unscaled markers start
        // that much later in both the output and the data.
        expectMarkers(after, GlideFrames, frames - resumeAt, resumeAt + GlideFrames);
        expectSilence(after, frames - resumeAt, frames - resumeAt + Rate / 4);
        EXPECT_FALSE(player->isPlaying());
    }
}

TEST(AudioPlayer, TransportChangesGlideWithoutAStep)
{
    // A 440 Hz tone at half level: pause, resume, play again while playing,
    // and stop must each move the output by no more than twice the tone's
    // own largest step from one frame to the next.
    const uint32_t frames = Rate * 3;
    // At half level a 440 Hz tone moves by about 0.03 from frame to frame, so the limit is about
    // 0.06. Cutting it off at its peak would be a step of 0.5 and fail clearly.
    const auto tone = sine16(440.0, Rate, frames, 2, 0.5);
    double ownStep = 0.0;
    // Only the left channel is measured. The division by 32768 brings the 16-bit steps to the
    // scale of the float output.
    for (uint32_t i = 1; i < frames; ++i)
        ownStep = std::max(ownStep, std::fabs(double(tone[2 * i]) - tone[2 * i - 2]) / 32768.0);
    // The order matters: each change acts on the state the one before it left, so resume needs the
    // pause ahead of it and stop comes last. The lambdas capture nothing and so convert to plain
    // function pointers, which can be compared below.
    const struct {
        const char* name;
        void (*change)(XAudio2AudioPlayerBase&);
    } changes[] = {
        {"pause", [](XAudio2AudioPlayerBase& p) { p.pause(true); }},
        {"resume", [](XAudio2AudioPlayerBase& p) { p.pause(false); }},
        {"play while playing", [](XAudio2AudioPlayerBase& p) { p.play(); }},
        {"stop", [](XAudio2AudioPlayerBase& p) { p.stop(); }},
    };
    for (Kind kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(tone, 2, Rate));
        auto player = rig.player(kind, decoder.get());
        player->play();
        std::vector<float> heard = rig.run(Rate / 3 + 77, {player.get()});
        for (const auto& c : changes) {
            SCOPED_TRACE(c.name);
            // The first frame rendered after the change.
            const size_t at = heard.size() / 2;
            c.change(*player);
            const auto next = rig.run(Rate / 5, {player.get()});
            heard.insert(heard.end(), next.begin(), next.end());
            double largest = 0.0;
            // Starting at `at - 1` includes the step across the seam, from the last frame before
            // the change to the first one after it. That is where a click would be, and why the
            // runs are joined in `heard`.
            for (size_t i = at - 1; i + 1 < heard.size() / 2; ++i)
                largest = std::max(largest, double(std::fabs(heard[2 * i + 2] - heard[2 * i])));
            EXPECT_LE(largest, 2.0 * ownStep);
            if (c.change == changes[0].change) {
                // Paused: silent once the glide is over.
                EXPECT_EQ(AudioProbe::peak(AudioProbe::channel(next, 2, 0, GlideFrames)), 0.0);
            }
        }
        // The last tenth of a second lies within the fifth rendered after stop, well past its
        // glide, so it must be silent.
        EXPECT_EQ(AudioProbe::peak(AudioProbe::channel(heard, 2, 0, heard.size() / 2 - Rate / 10)), 0.0);
    }
}

TEST(AudioPlayer, VolumeScalesTheLevel)
{
    // The data lasts one second and the two runs take half of it, so the end is never reached.
    const uint32_t frames = Rate;
    for (Kind kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(frames, 2), 2, Rate));
        auto player = rig.player(kind, decoder.get());
        // A volume set before play() holds from the very first frame, with no glide up to it or
        // down from full level.
        player->setVolume(0.5f);
        player->play();
        auto out = rig.run(Rate / 4, {player.get()});
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], markerLevel(uint32_t(i / 2), i % 2) * 0.5f) << i;

        // A change while playing glides over one short block, then holds.
        player->setVolume(0.25f);
        // This run starts at data frame Rate / 4 = 11025, which is why that offset is added to the
        // marker frame below.
        out = rig.run(Rate / 4, {player.get()});
        // The first 1024 frames are left unchecked, as the level is still moving in a part of
        // them.
        const size_t settled = 1024;
        for (size_t i = settled * 2; i < out.size(); ++i)
            ASSERT_EQ(out[i], markerLevel(uint32_t(Rate / 4 + i / 2), i % 2) * 0.25f) << i;
    }
}

// A pitch of 2 turns 441 Hz into 882 Hz and plays 88200 frames in 44100; a pitch of 0.5 gives
// 220.5 Hz and 176400 frames.
TEST(AudioPlayer, PitchScalesTheFrequencyAndTheDuration)
{
    struct Case {
        float pitch;
        double hz;
    };
    const Case cases[] = {{2.0f, 882.0}, {0.5f, 220.5}};
    const uint32_t frames = Rate * 2;
    for (Kind kind : Kinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << nameOf(kind) << " pitch " << c.pitch);
            OutputRig rig(Rate);
            // The data is mono while the output is read as two channels.
            RefPtr<TestDecoder> decoder(new TestDecoder(sine16(441.0, Rate, frames, 1), 1, Rate));
            auto player = rig.player(kind, decoder.get());
            player->setPitch(c.pitch);
            player->play();
            const size_t expectedEnd = size_t(frames / c.pitch);
            // Stopping 4410 frames short of the expected end proves that the sound does not end
            // early.
            const auto out = rig.run(expectedEnd - Rate / 10, {player.get()});
            EXPECT_TRUE(player->isPlaying());
            const auto left = AudioProbe::channel(out, 2, 0, Rate / 10);
            // The tolerance is 0.2 percent, so 882 Hz may be off by about 1.8 Hz.
            EXPECT_NEAR(AudioProbe::frequency(left, Rate), c.hz, c.hz * 0.002);
            // These 8820 frames go 4410 beyond the expected end, so together with the check above
            // the duration is pinned to a tenth of a second either way.
            rig.run(Rate / 5, {player.get()});
            EXPECT_FALSE(player->isPlaying());
        }
}

TEST(AudioPlayer, VolumeAndPitchAreClamped)
{
    struct Case {
        float volume, storedVolume, pitch, storedPitch;
    };
    // One case above both ranges, one below both, and one inside them that must come through
    // unchanged. Volume is held to 0 to 1 and pitch to 0.5 to 2.
    const Case cases[] = {
        {1.5f, 1.0f, 3.0f, 2.0f},
        {-0.2f, 0.0f, 0.1f, 0.5f},
        {0.3f, 0.3f, 1.25f, 1.25f},
    };
    OutputRig rig(Rate);
    RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(1000, 2), 2, Rate));
    for (Kind kind : Kinds)
        for (const Case& c : cases) {
            auto player = rig.player(kind, decoder.get());
            player->setVolume(c.volume);
            player->setPitch(c.pitch);
            EXPECT_EQ(player->getVolume(), c.storedVolume);
            EXPECT_EQ(player->getPitch(), c.storedPitch);
            // The voice is asked only after play(), which creates it. It must have received the
            // clamped values, not those passed to the setters.
            player->play();
            EXPECT_EQ(player->getSourceVoice()->getVolume(), c.storedVolume);
            EXPECT_EQ(player->getSourceVoice()->getFrequencyRatio(), c.storedPitch);
        }
}

TEST(AudioPlayer, PlayedSamplesCountWhilePlayingAndAreZeroAfterStop)
{
    for (Kind kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(Rate * 2, 2), 2, Rate));
        auto player = rig.player(kind, decoder.get());
        EXPECT_EQ(player->getPlayedSamples(), 0u);
        player->play();
        // Rendering whole quanta makes the expected count exact: thirty quanta played are thirty
        // times the quantum in samples per channel.
        const uint32_t quantum = rig.device()->getVoiceEngine()->getQuantumFrames();
        rig.run(quantum * 30, {player.get()});
        EXPECT_EQ(player->getPlayedSamples(), quantum * 30u);
        player->stop();
        EXPECT_EQ(player->getPlayedSamples(), 0u);
        EXPECT_FALSE(player->polling());
        // The player is not handed to this run. The glide of a stop has to sound to its end
        // without polling, although the player already reports zero samples and nothing left to
        // poll.
        const auto out = rig.run(quantum * 3);
        // The glide goes on with the frame after the last one heard, so a stop neither skips nor
        // repeats data.
        expectGlide(out, 0, quantum * 30, Glide::Out);
        expectSilence(out, GlideFrames, quantum * 3);
    }
}

TEST(AudioPlayer, LoopRangeZeroTakesTheDataOwnLoopAgain)
{
    OutputRig rig(Rate);
    RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(5000, 2), 2, Rate));
    // The loop is set before the player is made, so the first two checks show the player answering
    // the data's loop with no range set on it.
    decoder->setLoop(1200, 800);
    auto player = rig.player(Kind::Streaming, decoder.get());
    EXPECT_EQ(player->getLoopBegin(), 1200u);
    EXPECT_EQ(player->getLoopLength(), 800u);
    player->setLoopRange(10, 20);
    EXPECT_EQ(player->getLoopBegin(), 10u);
    EXPECT_EQ(player->getLoopLength(), 20u);
    // Zero for both means no range of its own. The data's 1200 and 800 must still be available
    // after 10 and 20 have replaced them.
    player->setLoopRange(0, 0);
    EXPECT_EQ(player->getLoopBegin(), 1200u);
    EXPECT_EQ(player->getLoopLength(), 800u);
}

TEST(AudioPlayer, PlayerWithout3DAnswersNeutralValues)
{
    OutputRig rig(Rate);
    RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(100, 2), 2, Rate));
    for (Kind kind : Kinds) {
        auto player = rig.player(kind, decoder.get());
        // Without 3D these setters are accepted and have no effect: the getters keep answering
        // zero, and there is no emitter state.
        player->setPosition(Vector3(1, 2, 3));
        player->setEmitterMaxDistance(50);
        EXPECT_FALSE(player->is3DSoundEnabled());
        EXPECT_EQ(player->getPosition(), Vector3(0, 0, 0));
        EXPECT_EQ(player->getEmitterMaxDistance(), 0.0f);
        EXPECT_EQ(player->getEmitterState(), nullptr);
    }
}

TEST(AudioPlayer, AFailingVoiceCallIsRaisedWithItsStatusOrAsOutOfMemory)
{
    using Op = Sys::AudioOperation;
    // `playFirst` is for the operations that need a voice already playing. The others must fail
    // inside the first play(), at whichever of its steps the case names.
    struct Case {
        Op operation;
        const char* what;
        bool playFirst;
        void (*act)(XAudio2AudioPlayerBase&);
    };
    const Case cases[] = {
        {Op::CreateSourceVoice, "play creates the voice", false, [](XAudio2AudioPlayerBase& p) { p.play(); }},
        {Op::FlushBuffers, "play flushes the new voice", false, [](XAudio2AudioPlayerBase& p) { p.play(); }},
        {Op::SubmitBuffer, "play submits", false, [](XAudio2AudioPlayerBase& p) { p.play(); }},
        {Op::SetVolume, "play sets the volume", false, [](XAudio2AudioPlayerBase& p) { p.play(); }},
        {Op::Start, "play starts", false, [](XAudio2AudioPlayerBase& p) { p.play(); }},
        {Op::SetVolume, "setVolume", true, [](XAudio2AudioPlayerBase& p) { p.setVolume(0.5f); }},
        {Op::SetFrequencyRatio, "setPitch", true, [](XAudio2AudioPlayerBase& p) { p.setPitch(1.5f); }},
        {Op::Stop, "stop", true, [](XAudio2AudioPlayerBase& p) { p.stop(); }},
        {Op::Stop, "pause", true, [](XAudio2AudioPlayerBase& p) { p.pause(true); }},
    };
    // Any status but running out of memory is raised with the status; that
    // one is raised as the engine's own out of memory.
    for (const Sys::AudioResult status : {int32_t(0x88960001u), Sys::AudioStatus::OutOfMemory})
        for (Kind kind : Kinds)
            for (const Case& c : cases) {
                // The trace names the player, the case and the status, since one body serves every
                // combination.
                SCOPED_TRACE(testing::Message() << nameOf(kind) << ": " << c.what << ", status " << status);
                OutputRig rig(Rate);
                RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(Rate * 3, 2), 2, Rate));
                auto player = rig.player(kind, decoder.get());
                // This play() comes before the failure is armed. Otherwise its own SetVolume or
                // another of its calls would use up the failure meant for the act.
                if (c.playFirst) player->play();
                Sys::AudioTestHooks::failNext(c.operation, status);
                try {
                    c.act(*player);
                    ADD_FAILURE() << "no exception";
                } catch (const COMException& e) {
                    // Checks the pairing from the exception's side: being here with the out of
                    // memory status means the wrong type was raised.
                    EXPECT_NE(status, Sys::AudioStatus::OutOfMemory);
                    EXPECT_EQ(e.getResult(), status);
                } catch (const OutOfMemoryException&) {
                    EXPECT_EQ(status, Sys::AudioStatus::OutOfMemory);
                }
                // A failure that was not used up would otherwise hit the play() below or the next
                // case.
                Sys::AudioTestHooks::clearFailures();
                // The player stays usable.
                player->play();
                // A failed call may leave the player half set up, and play() must be able to begin
                // again from there.
                EXPECT_TRUE(player->isPlaying());
            }
}

TEST(AudioPlayer, StreamingRefillFailureDuringPollingRaisesComException)
{
    OutputRig rig(Rate);
    // Four seconds of data outlast the two seconds of the loop below, so a refill is still due
    // when the failure waits for it.
    RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(Rate * 4, 2), 2, Rate));
    auto player = rig.player(Kind::Streaming, decoder.get());
    player->play();
    // Armed after play(), whose own submissions have succeeded, so the next buffer submitted is a
    // refill.
    Sys::AudioTestHooks::failNext(Sys::AudioOperation::SubmitBuffer, Sys::AudioStatus::Failed);
    const uint32_t quantum = rig.device()->getVoiceEngine()->getQuantumFrames();
    bool raised = false;
    // Renders one quantum at a time and polls by hand, so the exception comes out of polling()
    // itself and can be caught there. The limit of two seconds keeps a failure that is never
    // raised from looping on.
    for (uint32_t done = 0; done < Rate * 2 && !raised; done += quantum) {
        rig.run(quantum);
        try {
            player->polling();
        } catch (const COMException& e) {
            EXPECT_EQ(e.getResult(), Sys::AudioStatus::Failed);
            raised = true;
        }
    }
    EXPECT_TRUE(raised);
}

TEST(AudioPlayer, FailedVoiceCallsAreRaisedWhereThePlayerMadeThem)
{
    // `file` is the source file the exception must name. Submitting is expected in the on-memory
    // player's own file and the other calls in the base class, so the test uses only that kind.
    struct FailureCase {
        Sys::AudioOperation operation;
        const char* file;
    };
    const FailureCase cases[] = {
        {Sys::AudioOperation::CreateSourceVoice, "src/Audio/XAudio2/XAudio2AudioPlayerBase.cpp"},
        {Sys::AudioOperation::FlushBuffers, "src/Audio/XAudio2/XAudio2AudioPlayerBase.cpp"},
        {Sys::AudioOperation::SubmitBuffer, "src/Audio/XAudio2/XAudio2OnMemoryAudioPlayer.cpp"},
        {Sys::AudioOperation::SetVolume, "src/Audio/XAudio2/XAudio2AudioPlayerBase.cpp"},
        {Sys::AudioOperation::SetFrequencyRatio, "src/Audio/XAudio2/XAudio2AudioPlayerBase.cpp"},
        {Sys::AudioOperation::Start, "src/Audio/XAudio2/XAudio2AudioPlayerBase.cpp"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.file);
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(1000, 2), 2, Rate));
        auto player = rig.player(Kind::OnMemory, decoder.get());
        Sys::AudioTestHooks::failNext(c.operation, Sys::AudioStatus::Failed);
        try {
            player->play();
            ADD_FAILURE() << "no error";
        } catch (const COMException& e) {
            EXPECT_EQ(e.getResult(), Sys::AudioStatus::Failed);
            // Builds a narrow string from TChar, one character at a time up to the terminator.
            // That is enough for paths in plain ASCII.
            const std::string file(
                e.getSourceFile(), e.getSourceFile() + std::char_traits<TChar>::length(e.getSourceFile()));
            EXPECT_EQ(file, c.file);
            EXPECT_GT(e.getSourceLine(), 0);
        }
        // stop() must also be possible on a player whose play() failed part of the way.
        player->stop();
    }
}

TEST(AudioPlayer, SourceThatGivesOutBeforeItsEndStopsTheStreamWithAnIOError)
{
    // The source stops giving data while the stream plays, as a file cut
    // down (to nothing, or to part of its data) would: the reads before
    // play as they are, the first read that gives nothing stops the player
    // and raises the I/O error, with or without a loop, instead of ending
    // quietly or wrapping for ever without a sound.
    const uint32_t dataFrames = Rate * 6;
    const struct {
        const char* name;
        // With 4 bytes to a frame, Rate * 4 * 3 + 400 = 529600 bytes are three seconds and 100
        // frames, so the cut falls just after the start of the fourth second.
        uint32_t keptBytes;
        bool loop;
    } cases[] = {
        {"emptied", 0, false},
        {"emptied, looping", 0, true},
        {"cut in its fourth second", Rate * 4 * 3 + 400, false},
        {"cut in its fourth second, looping", Rate * 4 * 3 + 400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(dataFrames, 2), 2, Rate));
        auto player = rig.player(Kind::Streaming, decoder.get());
        player->setLoopEnabled(c.loop);
        player->play();
        // Half a second plays from the full source first, so the loss meets a running stream and
        // not the start of one.
        std::vector<float> out = rig.run(Rate / 2, {player.get()});
        decoder->giveUpAt(c.keptBytes);
        int failures = 0;
        // Steps of 441 frames, ended by the player stopping. The data's length is the upper limit,
        // so a stream that went on without a sound would end the loop and fail the checks below.
        for (size_t rendered = 0; rendered < dataFrames && player->isPlaying(); rendered += Rate / 100) {
            // The player is left out of the run, as the exception has to come from the polling()
            // below to be counted.
            const auto more = rig.run(Rate / 100);
            out.insert(out.end(), more.begin(), more.end());
            try {
                player->polling();
            } catch (const IOException& e) {
                ++failures;
                EXPECT_NE(std::char_traits<TChar>::length(e.getMessage()), 0u);
            }
        }
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(player->isPlaying());
        // Once raised, the error is not raised again: a further poll just answers that nothing is
        // playing.
        EXPECT_FALSE(player->polling());
        EXPECT_EQ(player->getSourceVoice(), nullptr);
        // What was read plays as it is up to the stop, which glides out.
        ASSERT_LT(out.size() / 2, size_t(dataFrames));
        // Covers everything rendered up to the stop, so a silent gap before the error fails as
        // well as a wrong frame.
        expectMarkers(out, 0, out.size() / 2, 0);
        // The first 256 frames hold the glide of the stop and are not compared here.
        const auto rest = rig.run(Rate / 10);
        expectSilence(rest, GlideFrames, Rate / 10);
    }
}

TEST(AudioPlayer, DamagedBytesPerSecondStillGivesWholeFrames)
{
    // 7 bytes per second of a 4-byte frame: buffers must hold whole frames.
    // A damaged header's figure far beyond any playable format is capped at
    // one second of the richest one.
    const uint32_t largestSecond = Sys::PcmFormat::MaxRate * Sys::PcmFormat::MaxChannels * 4;
    // 0 must still give a buffer, 7 and 176401 are no multiples of the 4-byte frame (176401 is one
    // byte over 44100 frames), and the last one would ask for nearly 4 GB without the cap.
    for (uint32_t bytesPerSecond : {0u, 7u, 176401u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(bytesPerSecond);
        OutputRig rig(Rate);
        RefPtr<TestDecoder> decoder(new TestDecoder(markerPcm(3000, 2), 2, Rate));
        // Set before initializeDecoder(), as the buffer size is checked right after it, before any
        // play.
        decoder->setBytesPerSecond(bytesPerSecond);
        RefPtr<XAudio2StreamingAudioPlayer> player(new XAudio2StreamingAudioPlayer(rig.device()));
        player->initializeDecoder(decoder.get(), false);
        EXPECT_EQ(player->getBufferSize() % 4, 0u);
        EXPECT_GT(player->getBufferSize(), 0u);
        EXPECT_LE(player->getBufferSize(), largestSecond);
        if (player->getBufferSize() < 1000)
            continue; // a tiny buffer cannot keep up; the frames are what matters
        player->play();
        const auto out = rig.run(4000, {player.get()});
        expectMarkers(out, 0, 3000, 0);
    }
}

} // namespace
