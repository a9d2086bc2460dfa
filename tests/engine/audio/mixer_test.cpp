/*
 * Plays clips of one constant level through a Mixer and compares the rendered samples with sums
 * worked out by hand. Play, Stop and the volume setters put requests in a queue that the next
 * render takes up, while IsPlaying answers for a request at once. SoundingVoices follows the
 * render side, so a stopped voice still counts there until its fade has been rendered. The fixture
 * tests do both sides' work on one thread, which makes every step repeatable; the last test puts
 * rendering on a thread of its own.
 */
#include "engine/audio/mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"

namespace engine {
namespace {

constexpr int Rate = 48000;
// The cast drops any fraction of a frame, so the tests give a ramp at least RampFrames + 1 frames
// before they expect its final level.
constexpr int RampFrames = static_cast<int>(Mixer::RampSeconds * Rate);

// A constant level makes every output sample predictable: level x volume x master.
std::shared_ptr<const AudioClip> Constant(float level, size_t frames, int rate = Rate) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "constant";
    clip->sampleRate = rate;
    clip->samples.assign(frames, level);
    return clip;
}

// Each test gets a new fixture and so a new mixer: handles start from 1 again and no voice or
// volume carries over.
class MixerTest : public ::testing::Test {
  protected:
    // Renders stereo and returns the left channel, after checking the right one matches.
    std::vector<float> Render(int frames) {
        // The fill value is far outside the output range, so a frame that Render failed to write
        // shows up as a wrong level instead of passing for silence.
        std::vector<float> stereo(static_cast<size_t>(frames) * 2, 123.0f);
        mixer.Render(stereo.data(), frames, 2);
        std::vector<float> left(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            left[i] = stereo[2 * i];
            // This has to be an EXPECT: a fatal ASSERT returns without a value and does not
            // compile in a function that returns a vector.
            EXPECT_EQ(stereo[2 * i], stereo[2 * i + 1]) << "frame " << i;
        }
        return left;
    }
    static float Peak(const std::vector<float>& samples) {
        float peak = 0.0f;
        for (float s : samples) {
            peak = std::max(peak, std::fabs(s));
        }
        return peak;
    }

    Mixer mixer{Rate};
};

TEST_F(MixerTest, PlayedClipSoundsAndHandlesGrowFromOne) {
    const VoiceHandle first = mixer.Play(Constant(0.5f, 4800), 1.0f, false);
    const VoiceHandle second = mixer.Play(Constant(0.25f, 4800), 1.0f, false);
    EXPECT_EQ(first, 1u);
    EXPECT_GT(second, first);
    EXPECT_TRUE(mixer.IsPlaying(first)); // before the audio thread has even seen it
    const auto out = Render(256);
    // 0.5 + 0.25 from the very first frame: a new voice starts at its full volume, with no
    // fade-in.
    EXPECT_FLOAT_EQ(out.front(), 0.75f);
    EXPECT_FLOAT_EQ(out.back(), 0.75f);
    EXPECT_EQ(mixer.SoundingVoices(), 2);
}

TEST_F(MixerTest, StopFadesOverTheRampThenIsSilent) {
    const VoiceHandle voice = mixer.Play(Constant(0.5f, Rate), 1.0f, true);
    // The voice has to be sounding before Stop, so that there is a level of 0.5 to fade from.
    Render(64);
    mixer.Stop(voice);
    EXPECT_FALSE(mixer.IsPlaying(voice)); // the caller asked it to stop: no longer "playing"
    const auto out = Render(RampFrames + 64);
    // Falls step by step (no click) and reaches silence within the ramp.
    EXPECT_GT(out[0], 0.45f);
    for (int i = 1; i < RampFrames + 64; ++i) {
        ASSERT_LE(out[i], out[i - 1]) << "frame " << i;
    }
    EXPECT_EQ(out[RampFrames + 1], 0.0f);
    EXPECT_EQ(mixer.SoundingVoices(), 0);
    EXPECT_EQ(Peak(Render(256)), 0.0f);
}

TEST_F(MixerTest, ZeroVolumeMutesWithoutStopping) {
    const VoiceHandle voice = mixer.Play(Constant(0.5f, 1000), 1.0f, true);
    Render(64);
    mixer.SetVolume(voice, 0.0f);
    Render(RampFrames + 1);
    // 4000 frames take the 1000-sample loop round four times in silence, and the voice must still
    // be there afterwards.
    EXPECT_EQ(Peak(Render(4000)), 0.0f);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    mixer.SetVolume(voice, 1.0f);
    const auto out = Render(RampFrames + 16);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_LT(out[0], 0.05f); // ramps back up rather than jumping
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
}

TEST_F(MixerTest, LoopWrapsPastTheClipEnd) {
    const VoiceHandle voice = mixer.Play(Constant(0.5f, 100), 1.0f, true);
    const auto out = Render(1000);
    // Ten passes over the 100-sample clip. The exact comparison catches even a single dipped or
    // missing sample at a wrap.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.5f; }));
    EXPECT_TRUE(mixer.IsPlaying(voice));
}

TEST_F(MixerTest, OneShotEndsAndReportsStopped) {
    const VoiceHandle voice = mixer.Play(Constant(0.5f, 100), 1.0f, false);
    const auto out = Render(256);
    // Index 99 is the clip's last sample and it is still at full level: a one-shot that runs out
    // is not faded.
    EXPECT_EQ(out[99], 0.5f);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_EQ(Peak(std::vector<float>(out.begin() + 100, out.end())), 0.0f);
    EXPECT_FALSE(mixer.IsPlaying(voice));
    EXPECT_EQ(mixer.SoundingVoices(), 0);
}

TEST_F(MixerTest, ClipAtAnotherRateKeepsItsDuration) {
    // 100 samples at 24 kHz last 200 frames at 48 kHz.
    const VoiceHandle voice = mixer.Play(Constant(0.5f, 100, Rate / 2), 1.0f, false);
    const auto out = Render(300);
    // Each output frame moves half a clip sample, so frame 197 reads at 98.5, between the last two
    // samples. Frame 200 is at 100, just past the end.
    EXPECT_EQ(out[197], 0.5f);
    EXPECT_EQ(out[200], 0.0f);
    EXPECT_FALSE(mixer.IsPlaying(voice));
}

TEST_F(MixerTest, MasterVolumeScalesTheMix) {
    mixer.Play(Constant(0.5f, Rate), 1.0f, true);
    mixer.SetMasterVolume(0.5f);
    const auto out = Render(RampFrames + 16);
    EXPECT_GT(out[0], 0.45f); // ramps down rather than jumping
    EXPECT_FLOAT_EQ(out.back(), 0.25f);
}

TEST_F(MixerTest, LoudSumIsLimitedToFullScale) {
    for (int i = 0; i < Mixer::VoiceCount; ++i) {
        mixer.Play(Constant(i % 2 == 0 ? 1.0f : 0.9f, Rate), 1.0f, true);
    }
    // With 32 voices the raw sum is 16 x 1.0 + 16 x 0.9 = 30.4, which the limiter must bring down
    // to just under or at 1.
    const auto out = Render(128);
    EXPECT_LE(Peak(out), 1.0f);
    EXPECT_GT(out.back(), 0.99f);
    // Quiet mixes are not touched by the limiter.
    mixer.SetMasterVolume(0.02f);
    Render(RampFrames + 1);
    // 30.4 x 0.02 = 0.608 comes through whole, so the master volume has to be applied before the
    // limiter. The other way round the result could not exceed 0.02.
    EXPECT_NEAR(Render(16).back(), 0.02f * (16 * 1.0f + 16 * 0.9f), 1e-4f);
}

TEST_F(MixerTest, PlaysBeyondThePoolTakeOverOldOneShotsButSpareTheLoop) {
    const VoiceHandle music = mixer.Play(Constant(0.01f, 1000), 1.0f, true);
    std::vector<VoiceHandle> cues;
    for (int i = 0; i < 3 * Mixer::VoiceCount; ++i) {
        cues.push_back(mixer.Play(Constant(0.01f, 100000), 1.0f, false));
        // Rendering now and then lets plays take over voices that already sound as well as ones
        // just requested. The cues last 100000 frames, far more than is rendered here, so one that
        // no longer plays was taken over and did not run out.
        if (i % 10 == 0) {
            Render(32);
        }
    }
    const auto out = Render(64);
    EXPECT_LE(Peak(out), 1.0f);
    EXPECT_EQ(mixer.SoundingVoices(), Mixer::VoiceCount);
    EXPECT_TRUE(mixer.IsPlaying(music));
    EXPECT_FALSE(mixer.IsPlaying(cues.front()));
    EXPECT_TRUE(mixer.IsPlaying(cues.back()));
    const auto playing =
        std::count_if(cues.begin(), cues.end(), [&](VoiceHandle h) { return mixer.IsPlaying(h); });
    // The loop keeps its voice, which leaves one fewer than the pool for the cues.
    EXPECT_EQ(playing, Mixer::VoiceCount - 1);
}

TEST_F(MixerTest, RenderDiscardAdvancesLikeRender) {
    const VoiceHandle oneShot = mixer.Play(Constant(0.5f, 1000), 1.0f, false);
    const VoiceHandle loop = mixer.Play(Constant(0.5f, 1000), 1.0f, true);
    const VoiceHandle stopped = mixer.Play(Constant(0.5f, 100000), 1.0f, false);
    // One frame short of the one-shot's 1000. The next discard covers that last frame and the
    // whole fade of the stopped voice, so only the loop is left.
    mixer.RenderDiscard(999);
    EXPECT_TRUE(mixer.IsPlaying(oneShot));
    mixer.Stop(stopped);
    mixer.RenderDiscard(RampFrames + 1);
    EXPECT_FALSE(mixer.IsPlaying(oneShot));
    EXPECT_TRUE(mixer.IsPlaying(loop));
    EXPECT_EQ(mixer.SoundingVoices(), 1);
    EXPECT_FLOAT_EQ(Render(1).front(), 0.5f);
}

TEST_F(MixerTest, ClipIsReleasedOnTheMainThreadOnceFinished) {
    auto clip = Constant(0.5f, 100);
    std::weak_ptr<const AudioClip> watch = clip;
    // The pointer is moved in, so the mixer is the sole owner and the weak pointer shows exactly
    // when it lets go.
    mixer.Play(std::move(clip), 1.0f, false);
    EXPECT_FALSE(watch.expired()); // the mixer keeps it alive while it may be read
    Render(50);
    // Only 50 of the 100 frames have been read, so the cleanup in this call must leave the first
    // clip alone.
    mixer.Play(Constant(0.1f, 10), 1.0f, false);
    EXPECT_FALSE(watch.expired());
    Render(100);
    mixer.Play(Constant(0.1f, 10), 1.0f, false); // main-thread calls release finished clips
    EXPECT_TRUE(watch.expired());
}

TEST_F(MixerTest, FullQueueRefusesPlaysWithOneLogLine) {
    LogCapture log;
    auto clip = Constant(0.5f, 10);
    // Nothing renders during the loop, so each play stays queued and fills one slot. Both refusals
    // after it return 0 but share a single log line, and one Render makes room again.
    for (int i = 0; i < Mixer::CommandCapacity; ++i) {
        ASSERT_NE(mixer.Play(clip, 1.0f, false), 0u);
    }
    EXPECT_EQ(mixer.Play(clip, 1.0f, false), 0u);
    EXPECT_EQ(mixer.Play(clip, 1.0f, false), 0u);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("command queue is full"));
    Render(16);
    EXPECT_NE(mixer.Play(clip, 1.0f, false), 0u);
}

// plays says whether Play should return a nonzero handle; a bad volume is corrected and still
// plays, a bad clip is refused. logged is a part of the expected line.
struct BadPlay {
    const char* label;
    std::shared_ptr<const AudioClip> clip;
    float volume;
    bool plays;
    const char* logged;
};

TEST_F(MixerTest, BadInputIsLoggedAndSafe) {
    const BadPlay cases[] = {
        {"no clip", nullptr, 1.0f, false, "got no clip"},
        {"empty clip", std::make_shared<AudioClip>(), 1.0f, false, "has no samples"},
        {"NaN volume", Constant(0.5f, 10), std::nanf(""), true, "not a number"},
        {"loud volume", Constant(0.5f, 10), 3.0f, true, "clamped"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that one case's line cannot satisfy the next.
        LogCapture log;
        const VoiceHandle voice = mixer.Play(c.clip, c.volume, false);
        EXPECT_EQ(voice != 0, c.plays) << c.label;
        EXPECT_TRUE(log.Contains(c.logged)) << c.label;
    }
    const auto out = Render(4);
    EXPECT_FLOAT_EQ(out[0], 0.5f); // NaN volume played at 0, the loud one at 1

    LogCapture log;
    mixer.Render(nullptr, 64, 2);
    std::vector<float> buffer(64);
    mixer.Render(buffer.data(), 64, 0);
    mixer.Stop(0);                 // harmless
    mixer.SetVolume(12345u, 0.5f); // unknown handle: harmless
    EXPECT_TRUE(log.Contains("without an output buffer"));
}

// The main thread (producer) and the audio thread (consumer) run flat out at the same time.
// Run this one under -fsanitize=thread when touching the mixer.
TEST(MixerThreads, MainAndAudioThreadsRunConcurrently) {
    LogCapture quiet; // full-queue lines are expected here; only this thread logs
    Mixer mixer(Rate);
    std::vector<std::shared_ptr<const AudioClip>> clips;
    for (int i = 1; i <= 8; ++i) {
        // Lengths run from 37 to 296 frames against blocks of 64, so clips end at many different
        // places inside a block.
        clips.push_back(Constant(0.05f * static_cast<float>(i), static_cast<size_t>(37 * i)));
    }
    std::atomic<bool> mainDone{false};
    std::atomic<bool> outputOk{true};
    std::thread audio([&] {
        std::vector<float> block(64 * 2);
        auto check = [&] {
            mixer.Render(block.data(), 64, 2);
            for (float s : block) {
                // Written as a negated <= so that NaN, which fails every comparison, counts as bad
                // output too.
                if (!(std::fabs(s) <= 1.0f)) {
                    outputOk.store(false);
                }
            }
        };
        while (!mainDone.load(std::memory_order_acquire)) {
            check();
        }
        // The acquire load pairs with the release store below, so this last pass sees every
        // command queued before mainDone was set.
        check();
    });

    Random random(7);
    std::vector<VoiceHandle> handles;
    for (int i = 0; i < 20000; ++i) {
        const auto& clip = clips[static_cast<size_t>(random.Range(0, 8))];
        VoiceHandle h = 0;
        while (h == 0) {
            // A handle of 0 means the queue was full, and the retry relies on the audio thread
            // emptying it. Each retry draws new random numbers, so even with the fixed seed the
            // sequence depends on timing.
            h = mixer.Play(clip, random.Value(), random.Range(0, 4) == 0);
            if (h == 0) {
                std::this_thread::yield();
            }
        }
        handles.push_back(h);
        // Any earlier handle may come up, including those of voices that have ended or been taken
        // over; the calls must cope with them.
        const VoiceHandle other =
            handles[static_cast<size_t>(random.Range(0, static_cast<int>(handles.size())))];
        mixer.SetVolume(other, random.Value());
        if (random.Range(0, 3) == 0) {
            mixer.Stop(other);
        }
        (void)mixer.IsPlaying(other);
    }
    for (VoiceHandle h : handles) {
        // A stop can be refused while the queue is full; IsPlaying turns false once it is taken.
        while (mixer.IsPlaying(h)) {
            mixer.Stop(h);
            std::this_thread::yield();
        }
    }
    // Set only after the stop loop, which needs the audio thread to keep emptying the queue.
    mainDone.store(true, std::memory_order_release);
    // After the join this thread is the only one left, so it may render and take the consumer's
    // part itself.
    audio.join();

    EXPECT_TRUE(outputOk.load());
    // Whatever the interleaving, once every voice is stopped the mix goes quiet.
    std::vector<float> tail(static_cast<size_t>(RampFrames + 64) * 2);
    mixer.Render(tail.data(), RampFrames + 64, 2);
    EXPECT_EQ(mixer.SoundingVoices(), 0);
    EXPECT_EQ(tail.back(), 0.0f);
}

} // namespace
} // namespace engine
