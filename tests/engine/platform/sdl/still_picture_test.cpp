// The desktop window draws a picture only when it changes: the real game in a real window
// (ctest runs it under a virtual display), stepped by hand. A screen that stands still is
// presented once and then left as it is, until the window is uncovered, shown again or
// resized; a screen that moves is presented every frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/platform/sdl/sdl_backend.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

class StillPictureTest : public MatchTest {
  protected:
    engine::SdlBackend window;

    void SetUp() override {
        MatchTest::SetUp();
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
        }
        if (!window.Open("Flinch still picture", 540, 960)) {
            GTEST_SKIP() << "SDL could not open a window here";
        }
    }
    // Frames as the desktop runs them: the window's events, the frame, the picture. Returns
    // how many of them were presented.
    uint64_t Frames(int n) {
        const uint64_t before = window.FramesPresented();
        for (int i = 0; i < n; ++i) {
            std::vector<engine::PlatformEvent> events;
            window.Poll(events);
            for (const auto& e : events) {
                // A virtual display without a window manager hands out focus as it likes.
                using T = engine::PlatformEvent::Type;
                if (e.type != T::Pause && e.type != T::Resume) {
                    engine->QueueEvent(e);
                }
            }
            engine->SetScreenArea(window.VisibleArea());
            Step();
            window.Present(engine->Frame());
        }
        return window.FramesPresented() - before;
    }
    void SendWindowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = id;
        e.window.windowID = SDL_GetWindowID(window.Window());
        SDL_PushEvent(&e);
    }
};

TEST_F(StillPictureTest, TheHandSelectionStandingStillIsPresentedOnceUntilTheWindowIsUncovered) {
    MakeEngine();
    LaunchOptions::Get().startScene = "HandSelectionScene"; // as --scene HandSelectionScene
    ASSERT_TRUE(engine->LoadScene("Intro"));
    for (int i = 0; i < 600 && engine->ActiveSceneName() != "HandSelectionScene"; ++i) {
        Frames(1);
    }
    ASSERT_EQ(engine->ActiveSceneName(), "HandSelectionScene");
    Frames(240); // its arrival and the carousels' settling are over
    EXPECT_EQ(Frames(60), 0u) << "a second of the same picture was drawn again";
    struct Case {
        SDL_WindowEventID event;
        const char* name;
    } cases[] = {{SDL_WINDOWEVENT_EXPOSED, "uncovered"},
                 {SDL_WINDOWEVENT_SHOWN, "shown"},
                 {SDL_WINDOWEVENT_RESTORED, "restored"},
                 {SDL_WINDOWEVENT_SIZE_CHANGED, "resized"}};
    for (const Case& c : cases) {
        SendWindowEvent(c.event);
        EXPECT_EQ(Frames(1), 1u) << "the window was " << c.name << " and not drawn again";
        EXPECT_EQ(Frames(30), 0u) << "after being " << c.name;
    }
}

TEST_F(StillPictureTest, AMatchWhoseHandsBreatheIsPresentedEveryFrameAlsoUnderThePausePopUp) {
    ASSERT_TRUE(Begin());
    Frames(120);
    EXPECT_EQ(Frames(30), 30u);
    Manager()->PauseGame();
    Frames(60); // the pop-up has arrived
    EXPECT_EQ(Frames(30), 30u) << "the hands go on breathing behind the pause pop-up";
}

} // namespace
} // namespace game::testing
