// The bots react to what a person sees: the computer's wind-up counts from the frame that
// draws it, and a bot given a reaction time presses that long after that frame (its press
// reaches the game in the frame after it decides, like a finger on glass). Nothing of the
// computer's plan is read before it is on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "game/bots/bot_match.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"

namespace game::testing {
namespace {

TEST(BotReaction, PressesComeTheReactionTimeAfterTheFrameThatDrawsTheWindUp) {
    constexpr float Reaction = 0.25f;
    constexpr float Frame = 1.0f / 60.0f;
    bots::BotMatchOptions o;
    o.seed = 17;
    o.players = 1;
    o.reactionMin = o.reactionMax = Reaction;
    o.computerStrength = 2; // Normal: many wind-ups, feints among them
    o.usePowerUps = false;

    bots::HeadlessGame game(o.seed);
    std::vector<float> windUps, pulls;
    std::vector<float> drawnBack; // the computer's hand in the frame its wind-up began
    const std::string windUp = "anim Canvas/HandsHolder/Player2/AnimationHolder PlayerWindUp";
    const std::string pull = "anim Canvas/HandsHolder/Player1/AnimationHolder PlayerRetreat";
    game.trace = [&](float t, std::string_view what) {
        if (what == windUp) {
            windUps.push_back(t);
        } else if (what == pull) {
            pulls.push_back(t);
        }
    };
    size_t looked = 0;
    const bots::BotMatchResult r =
        bots::PlayBotMatch(game, o, [&](engine::Engine& engine, const bots::BotFrame&) {
            if (windUps.size() > looked) {
                looked = windUps.size();
                EXPECT_FLOAT_EQ(windUps.back(), engine.Now());
                const GameplayManager* m = GameplayManager::gameplayManager.Get();
                drawnBack.push_back(
                    m && m->player2 ? m->player2->GetObject()->Parent()->localPosition.y : 0);
            }
        });
    ASSERT_TRUE(r.finished) << r.failure;
    ASSERT_EQ(r.failure, "");
    ASSERT_GE(windUps.size(), 20u);
    for (float y : drawnBack) {
        EXPECT_GE(y, 40) << "the hand is drawn back in the wind-up's first frame";
    }
    // The first pull after each wind-up, when the bot reacted to it.
    int reacted = 0, onTime = 0;
    for (float w : windUps) {
        for (float p : pulls) {
            if (p > w && p < w + 0.6f) {
                ++reacted;
                // Decided in the first frame at least `Reaction` after the drawn frame, pressed
                // in the next.
                const float delay = p - w;
                onTime +=
                    delay >= Reaction + Frame - 1e-3f && delay <= Reaction + 2 * Frame + 1e-3f;
                break;
            }
        }
    }
    ASSERT_GE(reacted, 10);
    // A pull that comes otherwise is a flinch of the bot's own (people flinch now and then).
    EXPECT_GE(onTime, reacted * 9 / 10) << onTime << " of " << reacted;
}

} // namespace
} // namespace game::testing
