// The way a player goes: from the main menu through hand selection into a match and back,
// with taps and swipes only.
#include <ostream>
#include <string>

#include "game/menus/menu.hpp"
#include "game/menus/menu_manager.hpp"
#include "tests/game/selection/selection_test_support.hpp"

namespace game::testing {
namespace {

struct FlowCase {
    const char* name;
    const char* playButton;
    int players;
    const char* panel;
    int player1Item; // where player 1's swipe ends
    int player1Hand; // the hand there
    int player2Item; // two players only
};

void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionFlow : public SelectionTest, public ::testing::WithParamInterface<FlowCase> {
  protected:
    // A swipe of `items` cards towards the end of the row, in the player's own direction.
    void SwipeBy(int player, float items) {
        engine::Object* view = Carousel(player)->GetObject()->Parent();
        const float pitch = Carousel(player)->cellSizeX + Carousel(player)->spacing;
        // The row's own axis on the screen: turned and scaled with the player's half.
        const engine::Affine box = view->BoxTransform();
        const engine::Vec2 origin = box.Apply({0, 0});
        const engine::Vec2 along = box.Apply({-pitch * items, 0}) - origin;
        const engine::Vec2 card = CentredCard(player);
        Drag(card, card + along, 24, 30);
    }
};

TEST_P(SelectionFlow, FromTheMenuThroughHandSelectionIntoAMatchAndBack) {
    const FlowCase& f = GetParam();
    MakeEngine(3);
    ASSERT_TRUE(engine->LoadScene("Intro"));
    for (int i = 0; i < 600 && engine->ActiveSceneName() != "MainScene"; ++i) {
        Step();
    }
    ASSERT_EQ(engine->ActiveSceneName(), "MainScene");
    Step(60); // the menu's opening animation

    TapAndRelease(CentreOf(std::string("Canvas/MainMenu/AnimationHolder/") + f.playButton));
    ASSERT_TRUE(StepUntilSelection());
    EXPECT_EQ(GlobalVariables::aiMatch, f.players == 1);
    auto* menus = Get<MenuManager>("Canvas");
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(menus->currentMenu->GetObject()->Name(), f.panel);
    EXPECT_TRUE(menus->currentMenu->IsOpen());
    EXPECT_EQ(Carousel(2) != nullptr, f.players == 2);
    for (int p = 1; p <= f.players; ++p) {
        ASSERT_TRUE(Settle(p));
    }

    SwipeBy(1, static_cast<float>(f.player1Item));
    ASSERT_TRUE(Settle(1));
    ASSERT_EQ(Carousel(1)->currentElement, f.player1Item);
    TapAndRelease(CentredCard(1));
    EXPECT_TRUE(Carousel(1)->playerReady);
    if (f.players == 2) {
        EXPECT_EQ(Carousel(1)->LevelLoad(), nullptr);
        SwipeBy(2, static_cast<float>(f.player2Item));
        ASSERT_TRUE(Settle(2));
        ASSERT_EQ(Carousel(2)->currentElement, f.player2Item);
        TapAndRelease(CentredCard(2));
        EXPECT_TRUE(Carousel(2)->playerReady);
    }

    for (int i = 0; i < 600 && !Manager(); ++i) {
        Step();
    }
    ASSERT_EQ(engine->ActiveSceneName(), "Level");
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(GlobalVariables::player1HandIndex, f.player1Hand);
    if (f.players == 2) {
        EXPECT_EQ(GlobalVariables::player2HandIndex, f.player2Item);
    }
    EXPECT_EQ(GlobalVariables::aiMatch, f.players == 1);

    const size_t mark = TraceMark();
    Manager()->ReturnToMainMenu();
    for (int i = 0; i < 600 && engine->ActiveSceneName() != "MainScene"; ++i) {
        Step();
    }
    ASSERT_EQ(engine->ActiveSceneName(), "MainScene");
    Step();
    EXPECT_EQ(TraceCount("cue loadingDepart", mark), 1);
}

// In single-player selection the tip card stands at 1, so item 2 holds hand 1.
INSTANTIATE_TEST_SUITE_P(Cases, SelectionFlow,
                         ::testing::Values(FlowCase{"OnePlayer", "OnePlayerButton", 1,
                                                    "HandSelectionPanel1Player", 2, 1, 0},
                                           FlowCase{"TwoPlayers", "TwoPlayersButton", 2,
                                                    "HandSelectionPanel2Players", 2, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace game::testing
