/*
 * Checks the clips that BuildSoundClips puts into the global ClipBank, without an engine or a
 * scene: the cues from SoundManager::CueFields need finite, audible samples that differ from one
 * another, the two music clips must loop, and a second build must keep what is there. The tests
 * build first and then look clips up by SoundClipName, so they do not depend on the order they run
 * in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "game/sound/sound_bank.hpp"
#include "game/sound/sound_manager.hpp"

namespace game {
namespace {

bool IsMusic(const std::string& cue) {
    return cue == "menuMusic" || cue == "gameplayMusic";
}

// Root mean square, summed in double to keep rounding small over long clips. An empty clip gives 0
// instead of a division by zero; samples 0.3 and -0.3 give 0.3.
float Rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) {
        sum += static_cast<double>(v) * v;
    }
    return s.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

TEST(SoundClips, EveryCueHasAnAudibleClipOfASensibleLength) {
    BuildSoundClips();
    std::set<std::vector<float>> seen;
    for (const SoundManager::CueField& cue : SoundManager::CueFields()) {
        SCOPED_TRACE(cue.name);
        std::shared_ptr<const engine::AudioClip> clip =
            engine::ClipBank::Global().Get(SoundClipName(cue.name));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name, SoundClipName(cue.name));
        const float seconds = clip->Seconds();
        if (IsMusic(cue.name)) {
            EXPECT_GE(seconds, 6.0f);
            EXPECT_LE(seconds, 16.0f);
        } else {
            EXPECT_GE(seconds, 0.02f);
            EXPECT_LE(seconds, 1.5f);
        }
        float peak = 0;
        for (float s : clip->samples) {
            // Checked before the maximum is taken: std::max(peak, NaN) keeps the old peak, so a
            // NaN would slip past the peak limits below.
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::fabs(s));
        }
        EXPECT_GT(peak, 0.3f);
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(Rms(clip->samples), 0.02f);
        EXPECT_TRUE(seen.insert(clip->samples).second) << "sounds the same as another cue";
    }
}

TEST(SoundClips, MusicLoopsWithoutAJumpAtTheSeam) {
    BuildSoundClips();
    for (const char* cue : {"menuMusic", "gameplayMusic"}) {
        SCOPED_TRACE(cue);
        auto clip = engine::ClipBank::Global().Get(SoundClipName(cue));
        ASSERT_NE(clip, nullptr);
        const std::vector<float>& s = clip->samples;
        float largestStep = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
        }
        // Looping goes from the last sample straight to the first; that step may be no larger than
        // the largest one inside the clip.
        EXPECT_LE(std::fabs(s.front() - s.back()), largestStep);
        // Sound runs right up to the loop point rather than fading out before it.
        const std::vector<float> lastBeat(s.end() - clip->sampleRate / 4, s.end());
        EXPECT_GT(Rms(lastBeat), 0.01f);
    }
}

TEST(SoundClips, BuildingAgainKeepsTheClipsAlreadyMade) {
    BuildSoundClips();
    auto before = engine::ClipBank::Global().Get(SoundClipName("slap"));
    BuildSoundClips();
    // Compares pointers, not samples: an equal clip in a new object would fail.
    EXPECT_EQ(engine::ClipBank::Global().Get(SoundClipName("slap")), before);
}

} // namespace
} // namespace game
