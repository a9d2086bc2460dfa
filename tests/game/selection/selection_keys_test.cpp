// Hand selection from the keyboard: keys reach only what a finger could, and the hand picked
// is the hand the row comes to rest on.
#include <string>

#include "engine/core/input.hpp"
#include "tests/game/selection/selection_test_support.hpp"

namespace game::testing {
namespace {

using Type = engine::PlatformEvent::Type;

class SelectionKeysTest : public SelectionTest {
  protected:
    void PressKey(const std::string& code) {
        engine->QueueEvent(engine::PlatformEvent::Key(Type::KeyDown, code));
        Step();
        engine->QueueEvent(engine::PlatformEvent::Key(Type::KeyUp, code));
        Step();
    }
};

// Once both players are ready the click blocker and then the curtain cover the scene: the
// arrows, the pick keys and Escape no longer reach the rows or the back button behind them.
TEST_F(SelectionKeysTest, KeysBehindTheCurtainChangeNothing) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ASSERT_TRUE(Settle(2));
    PressKey("KeyS");
    PressKey("Enter");
    ASSERT_TRUE(Carousel(1)->playerReady && Carousel(2)->playerReady);
    const size_t mark = TraceMark();
    for (float wait : {0.1f, 0.9f}) { // under the blocker, then under the closing curtain
        Step(static_cast<int>(wait * 60));
        for (const char* key : {"KeyA", "KeyD", "ArrowLeft", "ArrowRight", "Escape"}) {
            PressKey(key);
        }
    }
    EXPECT_TRUE(Carousel(1)->playerReady);
    EXPECT_TRUE(Carousel(2)->playerReady);
    EXPECT_FALSE(TraceHas("PlayerNotReady", mark));
    EXPECT_FALSE(TraceHas("click Canvas/", mark));
    for (int i = 0; i < 300 && engine->ActiveSceneName() != "Level"; ++i) {
        Step();
    }
    EXPECT_EQ(engine->ActiveSceneName(), "Level");
}

} // namespace
} // namespace game::testing
