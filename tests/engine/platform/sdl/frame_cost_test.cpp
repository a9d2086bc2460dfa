// What the desktop drawer asks of the renderer for a frame of the real game: under a software
// rasteriser every pixel handed over is paid for, so a frame covers the window once with a
// clear (never black under a fill of every pixel) and sends nothing for panels parked off the
// screen. The real scenes, stepped by hand, drawn into an off-screen software renderer of the
// window's default size.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/platform/sdl/sdl_draw.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

constexpr int Width = 540, Height = 960;
constexpr double Screen = double{Width} * Height;

struct CostCase {
    const char* name;
    // Pixels of shapes handed over in the frame that asks most, in whole windows: what the
    // screen shows (backgrounds, rings, hands, buttons, pop-ups; 1.9, 2.3 and 3.6 windows)
    // with a little room, under what it cost while the two panels parked below the screen
    // were still sent (a window more each).
    double mostScreens;
};

class FrameCostTest : public MatchTest, public ::testing::WithParamInterface<CostCase> {
  protected:
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;

    void SetUp() override {
        MatchTest::SetUp();
        surface = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override {
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (surface != nullptr) {
            SDL_FreeSurface(surface);
        }
        MatchTest::TearDown();
    }
    // Reaches the case's screen; false (with a failure) when it does not come.
    bool Reach(const std::string& name) {
        if (name == "MainMenu") {
            MakeEngine();
            if (!engine->LoadScene("MainScene")) {
                ADD_FAILURE() << "no main menu";
                return false;
            }
            Step(120);
            return true;
        }
        if (!Begin()) {
            return false;
        }
        if (name == "PausePopUp") {
            Manager()->PauseGame();
        }
        Step(30);
        return true;
    }
};

TEST_P(FrameCostTest, EachPixelIsCoveredOnceAndOffScreenPanelsCostNothing) {
    const CostCase& c = GetParam();
    ASSERT_TRUE(Reach(c.name));
    engine::SdlDrawer drawer(renderer);
    double most = 0;
    for (int i = 0; i < 90; ++i) {
        Step();
        drawer.DrawFrame(engine->Frame(), Width, Height);
        const engine::FrameCost& cost = drawer.LastFrameCost();
        EXPECT_EQ(cost.fillPixels, 0) << "frame " << i << ": the window was filled, not cleared";
        EXPECT_EQ(cost.clears, 1) << "frame " << i;
        most = std::max(most, cost.shapePixels);
    }
    std::cout << c.name << ": at most " << most / Screen << " windows of shapes a frame\n";
    EXPECT_LE(most, c.mostScreens * Screen) << c.name;
}

INSTANTIATE_TEST_SUITE_P(RealScenes, FrameCostTest,
                         ::testing::Values(CostCase{"MainMenu", 2.3}, CostCase{"Match", 2.8},
                                           CostCase{"PausePopUp", 4.1}),
                         [](const ::testing::TestParamInfo<CostCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace game::testing
