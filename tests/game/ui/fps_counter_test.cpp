#include "game/ui/fps_counter.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/ui/text.hpp"
#include "game/ui/ui_helper_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace game {
namespace {

const engine::Color Red{1, 0, 0, 1};
const engine::Color Yellow{1, 0.92f, 0.016f, 1};
const engine::Color Green{0, 1, 0, 1};

class FpsCounterTest : public engine::testing::EngineFixture {
  protected:
    void Make(const std::string& interval = "") {
        MakeEngine([](engine::Registry& r) {
            engine::RegisterEngineComponents(r);
            RegisterUiHelperComponents(r);
        });
        LoadInline(R"({"scene": "Fps", "root": [{"name": "Label", "components": [)"
                   R"({"type": "Text", "text": "-"}, {"type": "FPS_Counter")" +
                   (interval.empty() ? "" : R"(, "updateInterval": )" + interval) + "}]}]}");
    }
    engine::Text* Label() { return Get<engine::Text>("Label"); }
};

TEST_F(FpsCounterTest, FourFramesOfAnEighthShowEightInRed) {
    Make();
    Step(0.125f, 3);
    EXPECT_EQ(Label()->GetText(), "-") << "not refreshed before half a second";
    Step(0.125f);
    EXPECT_EQ(Label()->GetText(), "8.00 FPS");
    EXPECT_EQ(Label()->color, Red);
}

TEST_F(FpsCounterTest, ShowsTheFramesCountedOverTheTimeTheyTook) {
    // Frames of 0.1 s and 0.05 s: 2 frames in 0.15 s (the mean of their rates would say 15).
    Make("0.14");
    Step(0.1f);
    Step(0.05f);
    EXPECT_EQ(Label()->GetText(), "13.33 FPS");
    EXPECT_EQ(Label()->color, Red);
    // The next interval starts from nothing.
    Step(0.04f, 4);
    EXPECT_EQ(Label()->GetText(), "25.00 FPS");
    EXPECT_EQ(Label()->color, Green);
}

TEST_F(FpsCounterTest, UnevenFramesShowTheRateTheScreenHad) {
    // 16 frames in half a second, quick and slow in turn: 32 a second. A mean of the
    // per-frame rates showed about 109 here.
    Make();
    for (int i = 0; i < 8; ++i) {
        Step(0.005f);
        Step(0.0575f);
    }
    EXPECT_EQ(Label()->GetText(), "32.00 FPS");
    EXPECT_EQ(Label()->color, Green);
    // 8 frames in half a second, of 1/64 s and 7/64 s: 16 a second, slow enough for yellow,
    // where the mean of the rates (36.57) said green.
    for (int i = 0; i < 4; ++i) {
        Step(1.0f / 64);
        Step(7.0f / 64);
    }
    EXPECT_EQ(Label()->GetText(), "16.00 FPS");
    EXPECT_EQ(Label()->color, Yellow);
}

TEST_F(FpsCounterTest, AStoppedClockCountsTheRealRate) {
    Make("0.5");
    Step();
    engine->SetTimeScale(0);
    Step(0.25f, 4);
    EXPECT_EQ(Label()->GetText(), "-") << "the interval runs on game time";
    engine->SetTimeScale(1);
    Step(0.5f);
    EXPECT_EQ(Label()->GetText().find("nan"), std::string::npos);
    EXPECT_EQ(Label()->GetText().find("inf"), std::string::npos);
}

struct ColourCase {
    float fps;
    engine::Color color;
};

TEST(FpsCounterColours, RedBelowFifteenYellowBelowTwentyFiveGreenFromThere) {
    for (const ColourCase& c : std::vector<ColourCase>{
             {0, Red}, {14.99f, Red}, {15, Yellow}, {24.99f, Yellow}, {25, Green}, {120, Green}}) {
        EXPECT_EQ(FPS_Counter::ColorFor(c.fps), c.color) << c.fps;
    }
    EXPECT_EQ(FPS_Counter::TextFor(59.5f), "59.50 FPS");
}

} // namespace
} // namespace game
