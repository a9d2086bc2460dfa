// The splash scene as it ships: the rate counter, the ten timed steps of the bar, and the
// background load of the main menu.
#include "game/flow/splash_scene.hpp"

#include <ostream>
#include <vector>

#include "engine/ui/image.hpp"
#include "game/menus/rate.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

// Holds no state of its own: Splash() looks the component up afresh on each call and gives nullptr
// when no scene has one. The start is already counted when OpenSplash returns, so a test must fill
// `settings` before calling it.
class SplashTest : public MenuTest {
  protected:
    // The opening scene hands over to the splash at once (the command line's shortcut).
    bool OpenSplash() {
        Make();
        LaunchOptions::Get().startScene = "Splash";
        if (!engine->LoadScene("Intro")) {
            ADD_FAILURE() << "the scene Intro does not load";
            return false;
        }
        // Stops in the first frame that has the splash, so a caller's Now() is the time its timed
        // steps are measured from.
        for (int i = 0; i < 10 && !Splash(); ++i) {
            Step();
        }
        return Splash() != nullptr;
    }
    SplashScene* Splash() const {
        auto all = engine->FindAll<SplashScene>();
        return all.empty() ? nullptr : all.front();
    }
};

TEST_F(SplashTest, FillsTenStepsAHalfSecondThenLoadsTheMainMenu) {
    ASSERT_TRUE(OpenSplash());
    const float start = Now();
    engine::Image* bar = Splash()->progressBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetObject()->Path(), "Canvas/Bar/Fill");

    // Seeded with the fill as found, so the first 0.05 must already show when OpenSplash returns;
    // the loop then adds the nine later values, up to 0.5.
    std::vector<float> shown{bar->FillAmount()};
    std::vector<float> at{Now()};
    while (!Splash()->Progress()) {
        Step();
        ASSERT_LT(Now(), start + 1) << "the load never started";
        if (bar->FillAmount() != shown.back()) {
            shown.push_back(bar->FillAmount());
            at.push_back(Now());
        }
    }
    const float loadStarted = Now();
    ASSERT_EQ(shown.size(), 10u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i], 0.05f * static_cast<float>(i + 1), 1e-6f) << i;
        if (i > 0) {
            // 0.05 s is three frames of 1/60 s. The lower bound forgives float rounding, the upper
            // a step that lands up to one frame late.
            EXPECT_GE(at[i] - at[i - 1], 0.05f - 1e-4f) << i;
            EXPECT_LT(at[i] - at[i - 1], 0.05f + FrameStep) << i;
        }
    }
    EXPECT_FLOAT_EQ(at.front(), start) << "the first step shows at once";
    // Ten steps of 0.05 s: the load starts only after the tenth step has had its wait too, not as
    // soon as the bar shows 0.5.
    EXPECT_GE(loadStarted - start, 0.5f - 1e-4f);
    EXPECT_LT(loadStarted - start, 0.5f + 2 * FrameStep);
    EXPECT_EQ(Splash()->Progress()->sceneName, "MainScene");

    // The load's own progress never passes the half before the menu replaces the splash.
    while (engine->ActiveSceneName() == "Splash") {
        // `bar` belongs to the splash scene, so the loop checks the active scene again after each
        // Step before reading it.
        EXPECT_FLOAT_EQ(bar->FillAmount(), 0.5f);
        Step();
        ASSERT_LT(Now(), start + 30) << "the main menu never came";
    }
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
}

struct BarCase {
    float load; // < 0: no load yet
    float fill;
};

TEST(SplashBar, FollowsTheLoadOnlyPastTheTimedHalf) {
    // The larger of the timed half and the load's progress wins, capped at 1: 0.49 leaves 0.5, 0.6
    // gives 0.6, 1.5 gives 1.
    for (const BarCase& c : std::vector<BarCase>{
             {-1, 0.5f}, {0.3f, 0.5f}, {0.49f, 0.5f}, {0.6f, 0.6f}, {1, 1}, {1.5f, 1}}) {
        engine::SceneLoadOperation load;
        load.progress = c.load;
        EXPECT_FLOAT_EQ(SplashScene::BarFill(0.5f, c.load < 0 ? nullptr : &load), c.fill) << c.load;
    }
}

// A missing key counts as 0, so the first run gives 1. The -1 doubles as what SavedInt is expected
// to return when nothing was saved.
struct CounterCase {
    const char* name;
    int stored; // -1: no key
    int counted;
};

void PrintTo(const CounterCase& c, std::ostream* os) {
    *os << c.name;
}

class SplashCounter : public SplashTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(SplashCounter, CountsThisStartWithoutSaving) {
    const CounterCase& c = GetParam();
    if (c.stored >= 0) {
        settings.SetInt("appStartedNumber", c.stored);
        // Saved so that the two copies can be told apart afterwards: with 5 stored, GetInt gives 6
        // while SavedInt still gives 5.
        settings.Save();
    }
    ASSERT_TRUE(OpenSplash());
    EXPECT_EQ(Splash()->AppStartedNumber(), c.counted);
    EXPECT_EQ(settings.GetInt("appStartedNumber"), c.counted);
    EXPECT_EQ(SavedInt("appStartedNumber"), c.stored) << "left for the main menu to save";
}

INSTANTIATE_TEST_SUITE_P(Cases, SplashCounter,
                         ::testing::Values(CounterCase{"FirstRun", -1, 1},
                                           CounterCase{"AfterFive", 5, 6},
                                           CounterCase{"AfterAReset", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplashTest, TheSixthStartOpensTheRatePromptInTheSameRun) {
    // The splash raises 5 to 6. The value is not saved here, so the 0 read back at the end can
    // only come from a save made during the run.
    settings.SetInt("appStartedNumber", 5);
    ASSERT_TRUE(OpenSplash());
    ASSERT_TRUE(StepUntilScene("MainScene"));
    EXPECT_TRUE(PanelAt("PopUps/PopUpRate")->IsOpen());
    EXPECT_EQ(SavedInt("appStartedNumber"), 0);
}

} // namespace
} // namespace game::testing
