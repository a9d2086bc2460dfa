// The desktop window wider or taller than 9:16: the match fills it to its edges, and a click
// in the margin beside the reference screen reaches the half it borders. The real game in a
// real window (ctest runs it under a virtual display); the pictures go to FLINCH_SHOTS when
// it is set, for looking at.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/sdl/offscreen.hpp"
#include "engine/platform/sdl/sdl_backend.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

struct WindowCase {
    const char* name;
    int width, height;
    int x, y; // the click, in window pixels
    int player;
};

class WindowEdgesTest : public MatchTest, public ::testing::WithParamInterface<WindowCase> {
  protected:
    engine::SdlBackend window;

    void SetUp() override {
        MatchTest::SetUp();
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
        }
        const WindowCase& c = GetParam();
        if (!window.Open("Flinch window edges", c.width, c.height)) {
            GTEST_SKIP() << "SDL could not open a window here";
        }
    }
    // A frame as the desktop runs it: the window's events, its area, the frame, the picture.
    void Frame() {
        std::vector<engine::PlatformEvent> events;
        window.Poll(events);
        for (const auto& e : events) {
            // A virtual display without a window manager hands out focus as it likes; the
            // pause that focus loss brings is another test's subject.
            using T = engine::PlatformEvent::Type;
            if (e.type != T::Pause && e.type != T::Resume) {
                engine->QueueEvent(e);
            }
        }
        engine->SetScreenArea(window.VisibleArea());
        Step();
        window.Present(engine->Frame());
    }
};

TEST_P(WindowEdgesTest, TheMatchFillsTheWindowAndAClickInTheMarginMakesAMove) {
    const WindowCase& c = GetParam();
    ASSERT_TRUE(Begin());
    int w = 0, h = 0;
    SDL_GetWindowSize(window.Window(), &w, &h);
    if (w != c.width || h != c.height) {
        GTEST_SKIP() << "the window came out " << w << " x " << h;
    }
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    engine::ScreenArea area = engine->Frame().area;
    EXPECT_FALSE(area.IsReference()) << "the window's margins are part of the picture";

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = c.x;
    e.button.y = c.y;
    SDL_PushEvent(&e);
    Frame();
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    Frame();
    EXPECT_EQ(p1->madeMove, c.player == 1);
    EXPECT_EQ(p2->madeMove, c.player == 2);

    // Offscreen at the window's size: the margin is the half's colour, not black.
    std::string shots = std::getenv("FLINCH_SHOTS") ? std::getenv("FLINCH_SHOTS") : "";
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(engine::RenderDrawListToPixels(engine->Frame(), w, h, pixels));
    const uint8_t* p = &pixels[(static_cast<size_t>(c.y) * w + c.x) * 4];
    EXPECT_GT(p[0] + p[1] + p[2], 120) << "the margin at the click is dark: (" << int(p[0]) << ", "
                                       << int(p[1]) << ", " << int(p[2]) << ")";
    if (!shots.empty()) {
        window.SaveScreenshot(shots + "/window-" + c.name + ".png", engine->Frame());
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowEdgesTest,
                         ::testing::Values(WindowCase{"landscape", 1280, 720, 20, 700, 1},
                                           WindowCase{"landscape_top", 1280, 720, 1260, 20, 2},
                                           WindowCase{"tall", 390, 844, 200, 20, 2}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace game::testing
