// The help list scrolls by wheel and by key as well as by finger, to its very end.
#include <string>

#include "engine/core/input.hpp"
#include "engine/ui/scroll_view.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

constexpr const char* HelpList = "Canvas/PopUps/PopUpHelp/AnimationHolder/Body/Viewport";

class HelpScrollTest : public MenuTest {
  protected:
    engine::ScrollView* List() const { return Get<engine::ScrollView>(HelpList); }
    // Falls as the list moves towards its end, so the tests read "further down" as a smaller
    // value. List() is used unchecked here, so OpenHelp() must have succeeded first.
    float Top() const { return List()->content->AnchoredPosition().y; }
    // 1 shows the top of the list, 0 its end.
    float Shown() const { return List()->VerticalNormalizedPosition(); }
    // False ends the test through its ASSERT_TRUE, before Top() or Shown() can follow a null
    // List().
    bool OpenHelp() {
        if (!OpenMainMenu() || !WaitForMainMenuOnScreen()) {
            return false;
        }
        PressKey("KeyH");
        Step(60); // the pop-up has arrived
        if (!List()) {
            ADD_FAILURE() << "no help list at " << HelpList;
            return false;
        }
        return true;
    }
    // Positive notches go towards the end of the list, negative ones back up. The event is only
    // queued, so the Step() is needed before a position is read.
    void Wheel(engine::Vec2 at, float notches) {
        engine->QueueEvent(engine::PlatformEvent::Wheel(at, {0, notches}));
        Step();
    }
};

TEST_F(HelpScrollTest, KeysScrollTheListToEitherEnd) {
    ASSERT_TRUE(OpenHelp());
    ASSERT_FLOAT_EQ(Shown(), 1);
    const float top = Top();
    PressKey("ArrowDown");
    EXPECT_LT(Top(), top);
    const float oneStep = top - Top();
    PressKey("PageDown");
    // Measured from the top, so it includes the arrow's step: with a step of 40 the total must
    // pass 160, and the page alone 120.
    EXPECT_GT(top - Top(), 4 * oneStep);
    PressKey("End");
    EXPECT_NEAR(Shown(), 0, 1e-3) << "the last entry shows whole";
    PressKey("PageDown");
    EXPECT_NEAR(Shown(), 0, 1e-3) << "and no further";
    PressKey("ArrowUp");
    // Well above the 1e-3 allowed at the end, so rounding cannot pass for movement.
    EXPECT_GT(Shown(), 0.01f);
    PressKey("Home");
    EXPECT_NEAR(Shown(), 1, 1e-3);
    EXPECT_TRUE(PanelAt("PopUps/PopUpHelp")->IsOpen()) << "scrolling closes nothing";
}

TEST_F(HelpScrollTest, TheWheelScrollsTheListUnderTheMouseOnly) {
    ASSERT_TRUE(OpenHelp());
    const float top = Top();
    Wheel(CentreOf(HelpList), 2);
    EXPECT_LT(Top(), top);
    const float scrolled = Top();
    Wheel(CentreOf(HelpList), -1);
    EXPECT_GT(Top(), scrolled);
    // Over the pop-up's header, outside the list: nothing moves.
    const float now = Top();
    // The notch back up left room below, so a wheel that reached the list would show.
    Wheel(CentreOf("Canvas/PopUps/PopUpHelp/AnimationHolder/Body/HeaderHolder"), 3);
    EXPECT_EQ(Top(), now);
    Wheel(CentreOf(HelpList), 1000);
    EXPECT_NEAR(Shown(), 0, 1e-3);
}

} // namespace
} // namespace game::testing
