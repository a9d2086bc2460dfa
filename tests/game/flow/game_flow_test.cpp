// The whole game as a player meets it, headless: the title, the loading scene, the splash,
// the main menu, hand selection, a match played to its end, and back to the main menu.
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "game/menus/menu.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

class GameFlowTest : public MenuTest {
  protected:
    // When each scene was entered, in order.
    std::vector<std::pair<std::string, float>> Scenes() const {
        std::vector<std::pair<std::string, float>> scenes;
        for (const TraceLine& line : trace) {
            if (line.what.rfind("scene ", 0) == 0) {
                scenes.emplace_back(line.what.substr(6), line.time);
            }
        }
        return scenes;
    }
    bool StepUntil(const std::function<bool()>& done, float seconds) {
        const float until = Now() + seconds;
        while (!done()) {
            if (Now() > until) {
                return false;
            }
            Step();
        }
        return true;
    }
};

TEST_F(GameFlowTest, TheTitleAndTheLoadingSceneHandOverThroughTheirAnimations) {
    ASSERT_TRUE(OpenMainMenu());
    const auto scenes = Scenes();
    ASSERT_EQ(scenes.size(), 4u);
    EXPECT_EQ(scenes[0].first, "Intro");
    EXPECT_EQ(scenes[1].first, "Loading");
    EXPECT_EQ(scenes[2].first, "Splash");
    EXPECT_EQ(scenes[3].first, "MainScene");
    // The title's last event loads "Loading", whose own last event loads "Splash"; a load at
    // once takes effect in the next frame.
    EXPECT_NEAR(scenes[1].second - scenes[0].second, 1.8f, 2 * FrameStep);
    EXPECT_NEAR(scenes[2].second - scenes[1].second, 1.0f, 2 * FrameStep);
    EXPECT_TRUE(TraceHas("anim Canvas Title"));
    EXPECT_TRUE(TraceHas("anim Canvas Loading"));
    // The objects that live across scenes came along.
    EXPECT_NE(SoundManager::Instance(), nullptr);
    EXPECT_NE(GlobalVariables::globalVariables.Get(), nullptr);
    EXPECT_TRUE(Menus()->currentMenu->IsOpen());
}

TEST_F(GameFlowTest, TheCommandLineShortcutSkipsTheOpeningScenes) {
    ASSERT_TRUE(StartMatch(2, 3, 1));
    const auto scenes = Scenes();
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[1].first, "Level");
    EXPECT_EQ(GlobalVariables::player1HandIndex, 2);
    EXPECT_TRUE(GlobalVariables::aiMatch);
}

TEST_F(GameFlowTest, FromTheTitleThroughAMatchAndBackToTheMainMenu) {
    ASSERT_TRUE(OpenMainMenu());
    PressKey("Digit2");
    ASSERT_FALSE(GlobalVariables::aiMatch);
    ASSERT_TRUE(StepUntil([&] { return engine->ActiveSceneName() != "MainScene"; }, 5));
    ASSERT_EQ(engine->ActiveSceneName(), "HandSelectionScene");
    Step(30);
    PressKey("Space"); // player 1 picks the hand in the middle
    PressKey("Enter"); // and so does player 2
    ASSERT_TRUE(StepUntil([&] { return engine->ActiveSceneName() == "Level" && Manager(); }, 10))
        << "no match (scene '" << engine->ActiveSceneName() << "')";
    EXPECT_TRUE(TraceHas("anim Canvas/LoadingHolder/AnimationHolder LoadingDepart"));

    // Player 1 slaps whenever both hands are free; player 2 never pulls away.
    engine::Object* gameOver = Manager()->gameFinishedPopup;
    ASSERT_NE(gameOver, nullptr);
    const float matchStart = Now();
    while (!gameOver->ActiveSelf()) {
        ASSERT_LT(Now(), matchStart + 120) << "no game over";
        PlayerControls* p1 = Player(1);
        PlayerControls* p2 = Player(2);
        if (p1->isAttacking && p1->canAttackOrDefend && p2->canAttackOrDefend) {
            Tap(HalfOf(1));
        }
        Step(10);
    }
    EXPECT_GT(Player(1)->playerScore, 9);
    Step(60);

    const size_t mark = TraceMark();
    engine::Object* menuButton = gameOver->Find("AnimationHolder/MenuButton");
    ASSERT_NE(menuButton, nullptr);
    Tap(CentreOf(menuButton->Path()));
    ASSERT_TRUE(StepUntilScene("MainScene"));
    EXPECT_TRUE(TraceHas("cue loadingArrive", mark));
    Step(2);
    EXPECT_TRUE(TraceHas("anim Canvas/LoadingHolder/AnimationHolder LoadingDepart", mark));
    EXPECT_TRUE(TraceHas("cue loadingDepart", mark));
    EXPECT_TRUE(Menus()->currentMenu->IsOpen());
    EXPECT_FALSE(TraceHas("scene Splash", mark)) << "back from a match, not from the start";
    std::vector<std::string> names;
    for (const auto& [name, at] : Scenes()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Intro", "Loading", "Splash", "MainScene",
                                               "HandSelectionScene", "Level", "MainScene"}));
}

} // namespace
} // namespace game::testing
