// Vibration on the real scenes: a landed slap is felt by the slapped player, a chicken by the
// player who flinched, each in their own hands (the engine's buzz, a pad's rumble or a phone),
// and nothing is felt while the settings' "Vibration" switch is off. The switch is tapped in
// the settings panel, shows its off mark and is saved across a restart.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/ui/image.hpp"
#include "game/state/vibration.hpp"
#include "tests/game/match/match_test_support.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

struct Felt {
    int player;
    float strength;
};

class VibrationInTheMatch : public MatchTest {
  protected:
    bool Start(bool on) {
        if (!on) {
            settings.SetInt(vibration::SavedKey, 0);
        }
        if (!Begin()) {
            return false;
        }
        engine->buzz = [this](int player, float strength, float) {
            felt.push_back({player, strength});
        };
        return true;
    }
    std::vector<Felt> felt;
};

TEST_F(VibrationInTheMatch, ALandedSlapIsFeltByTheSlappedPlayer) {
    ASSERT_TRUE(Start(true));
    StepTo(p1->timerStartTime + 1.5f);
    const size_t mark = TraceMark();
    const float t0 = TapPlayer(1);
    StepTo(t0 + ExchangeEnd);
    ASSERT_EQ(p1->playerScore, 1);
    ASSERT_EQ(felt.size(), 1u);
    EXPECT_EQ(felt[0].player, 2);
    EXPECT_GT(felt[0].strength, 0.5f);
    EXPECT_TRUE(TraceHas("buzz Player2", mark));
}

TEST_F(VibrationInTheMatch, AChickenIsFeltByThePlayerWhoFlinched) {
    ASSERT_TRUE(Start(true));
    StepTo(p1->timerStartTime + 1.5f);
    const float t0 = TapPlayer(2); // the defender pulls away from no slap
    StepTo(t0 + ExchangeEnd);
    ASSERT_EQ(p2->chickenCounter, 1);
    ASSERT_EQ(felt.size(), 1u);
    EXPECT_EQ(felt[0].player, 2);
    EXPECT_LT(felt[0].strength, 0.5f) << "a chicken is a lighter buzz than a slap";
}

TEST_F(VibrationInTheMatch, ADodgedSlapIsNotFelt) {
    ASSERT_TRUE(Start(true));
    StepTo(p1->timerStartTime + 1.5f);
    const float t0 = TapPlayer(1);
    TapPlayerAt(2, t0 + 0.05f);
    StepTo(t0 + ExchangeEnd);
    ASSERT_EQ(p1->playerScore, 0);
    EXPECT_TRUE(felt.empty());
}

TEST_F(VibrationInTheMatch, NothingIsFeltWhileTheSwitchIsOff) {
    ASSERT_TRUE(Start(false));
    StepTo(p1->timerStartTime + 1.5f);
    const size_t mark = TraceMark();
    float t0 = TapPlayer(1);
    StepTo(t0 + ExchangeEnd);
    ASSERT_EQ(p1->playerScore, 1);
    EXPECT_TRUE(felt.empty());
    EXPECT_FALSE(TraceHas("buzz", mark));
}

class VibrationSwitchTest : public MenuTest {
  protected:
    static constexpr const char* Switch =
        "Canvas/PopUps/PopUpSettings/AnimationHolder/Body/VibrationSwitch";
    void OpenSettings() {
        Tap(CentreOf("Canvas/MainMenu/AnimationHolder/BottomBar/SettingsButton"));
        Step(60);
    }
    bool OffMarkShown() const {
        engine::Object* o = engine->Find(std::string(Switch) + "/VibrationOnOff");
        auto* image = o ? o->GetComponent<engine::Image>() : nullptr;
        return image && image->Enabled();
    }
};

TEST_F(VibrationSwitchTest, TappedItTurnsOffAndOnAndIsSaved) {
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    int buzzes = 0;
    engine->buzz = [&](int, float, float) { ++buzzes; };
    OpenSettings();
    EXPECT_FALSE(OffMarkShown()) << "on when never saved";
    Tap(CentreOf(Switch));
    Step(10);
    EXPECT_TRUE(OffMarkShown());
    EXPECT_EQ(SavedInt(vibration::SavedKey), 0);
    EXPECT_EQ(buzzes, 0);

    ASSERT_TRUE(RestartToMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    engine->buzz = [&](int, float, float) { ++buzzes; };
    OpenSettings();
    EXPECT_TRUE(OffMarkShown()) << "still off after a restart";
    Tap(CentreOf(Switch));
    Step(10);
    EXPECT_FALSE(OffMarkShown());
    EXPECT_EQ(SavedInt(vibration::SavedKey), 1);
    EXPECT_EQ(buzzes, 1) << "turned on, it buzzes once so the player feels what it does";
}

// A damaged save: a number outside 0..1 is brought back at start-up with a log line; text
// reads as off, like the sound switches.
TEST_F(VibrationSwitchTest, ADamagedSavedValueReadsSafely) {
    struct Case {
        engine::SettingValue saved;
        bool on;
    };
    for (const Case& c : {Case{5, true}, Case{-3, false}, Case{std::string("yes"), false}}) {
        TearDown();
        SetUp();
        if (const int* number = std::get_if<int>(&c.saved)) {
            settings.SetInt(vibration::SavedKey, *number);
        } else {
            settings.SetString(vibration::SavedKey, std::get<std::string>(c.saved));
        }
        ASSERT_TRUE(OpenMainMenu());
        EXPECT_EQ(vibration::On(*engine), c.on);
    }
}

} // namespace
} // namespace game::testing
