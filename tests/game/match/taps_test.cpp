// Which presses become moves: only the primary button, only on an interactable half.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "game/ui/custom_button.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Taps both halves with the secondary and middle buttons and expects no move, then switches player
// 1's half off and on to show that a primary tap counts only while the area is interactable.
class TapTest : public MatchTest, public ::testing::WithParamInterface<engine::PointerButton> {};

TEST_P(TapTest, OtherMouseButtonsMakeNoMove) {
    ASSERT_TRUE(Begin());
    size_t mark = TraceMark();
    Tap(HalfOf(1), GetParam());
    Tap(HalfOf(2), GetParam());
    Step(30);
    EXPECT_FALSE(p1->madeMove);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerAttack", mark), 0);
    // An empty list also rules out a refusal cue: these buttons are ignored, not refused.
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Buttons, TapTest,
                         ::testing::Values(engine::PointerButton::Secondary,
                                           engine::PointerButton::Middle));

TEST_F(MatchTest, NonInteractableHalfIgnoresTaps) {
    ASSERT_TRUE(Begin());
    auto* area = Get<CustomButton>("ClickableAreaPlayer1");
    ASSERT_NE(area, nullptr);
    area->SetInteractable(false);
    Tap(HalfOf(1));
    EXPECT_FALSE(p1->madeMove);

    // The same tap now works, so it was the switch that stopped the first one.
    area->SetInteractable(true);
    Tap(HalfOf(1));
    EXPECT_TRUE(p1->madeMove);
}

} // namespace
} // namespace game::testing
