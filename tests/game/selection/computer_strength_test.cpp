// The computer's strength is chosen in the one-player hand selection, by touch or by key: the
// row shows the stored choice (Random when nothing is stored), a choice is saved at once, and
// the match that follows plays it and says so beside the computer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/match/player_ai.hpp"
#include "game/state/computer_strength.hpp"
#include "tests/game/selection/selection_test_support.hpp"

namespace game::testing {
namespace {

// Drives the strength row through a real hand-selection scene and checks three things that must
// agree: the strength the row reports, the button colours and the number in the settings. The
// fixture's helpers read them back, so a test opens the scene, presses a button or calls Choose,
// and then compares. Settings filled before the scene opens stand for an earlier session. The last
// test carries the choice on into a match and reads it from the computer's component and its
// label.
constexpr const char* RowPath = "Canvas/HandSelectionPanel1Player/AnimationHolder/ComputerStrength";
// Index i ties this table to the next one and to the keys: entry 2 is HardButton,
// ComputerStrength::Hard and Digit3. Reordering one table alone breaks the checks.
constexpr const char* ButtonNames[] = {"EasyButton", "NormalButton", "HardButton", "RandomButton"};
constexpr ComputerStrength ButtonStrengths[] = {ComputerStrength::Easy, ComputerStrength::Normal,
                                                ComputerStrength::Hard, ComputerStrength::Random};

class ComputerStrengthRowTest : public SelectionTest {
  protected:
    ComputerStrengthChoice* Row() const { return Get<ComputerStrengthChoice>(RowPath); }
    std::string ButtonPath(int i) const { return std::string(RowPath) + "/" + ButtonNames[i]; }
    // What a restarted game would read.
    int Saved() const {
        engine::MemorySettingsStore restarted = settings.Restarted();
        // -1 stands for a key that was never stored, which keeps it apart from the stored
        // strengths, such as 2 for Normal and 3 for Hard.
        return restarted.HasKey(ComputerStrengthKey) ? restarted.GetInt(ComputerStrengthKey) : -1;
    }
    // Exactly one button looks chosen: the one of `s`.
    void ExpectShown(ComputerStrength s) const {
        // A failed ASSERT here leaves only this helper; the calling test runs on.
        ASSERT_NE(Row(), nullptr);
        EXPECT_EQ(Row()->Shown(), s);
        for (int i = 0; i < 4; ++i) {
            auto* image = Get<engine::Image>(ButtonPath(i));
            ASSERT_NE(image, nullptr);
            const bool chosen = ButtonStrengths[i] == s;
            EXPECT_EQ(image->color.r, (chosen ? Row()->chosenColor : Row()->normalColor).r)
                << ButtonNames[i];
        }
    }
};

TEST_F(ComputerStrengthRowTest, OnlyTheOnePlayerPanelHasTheRowAndItShowsRandomAtFirst) {
    ASSERT_TRUE(OpenHandSelection(1));
    Step(60);
    ExpectShown(ComputerStrength::Random);
    EXPECT_EQ(Saved(), -1) << "looking at the row saves nothing";
    // A second scene within one test needs a fresh fixture, so teardown and setup are run by hand;
    // the framework's own TearDown still follows at the end.
    TearDown();
    SetUp();
    ASSERT_TRUE(OpenHandSelection(2));
    EXPECT_EQ(engine->Find(RowPath), nullptr) << "no computer in a two-player match";
}

TEST_F(ComputerStrengthRowTest, TheRowShowsTheStoredChoice) {
    settings.SetInt(ComputerStrengthKey, 2);
    ASSERT_TRUE(OpenHandSelection(1));
    ExpectShown(ComputerStrength::Normal);
}

struct PressCase {
    const char* name;
    bool byKey;
};

class ChoosingTest : public ComputerStrengthRowTest,
                     public ::testing::WithParamInterface<PressCase> {};

TEST_P(ChoosingTest, EveryButtonStoresItsStrengthAtOnce) {
    ASSERT_TRUE(OpenHandSelection(1));
    Step(60); // the panel's opening animation
    // Hard first, so that every press after it changes the choice.
    for (int i : {2, 0, 1, 3, 2}) {
        SCOPED_TRACE(ButtonNames[i]);
        if (GetParam().byKey) {
            PressKey("Digit" + std::to_string(i + 1));
        } else {
            TapAndRelease(CentreOf(ButtonPath(i)));
        }
        // Hard is pressed twice: first with nothing stored, and last over a stored Random.
        EXPECT_EQ(Saved(), static_cast<int>(ButtonStrengths[i]));
        ExpectShown(ButtonStrengths[i]);
    }
    EXPECT_EQ(Carousel(1)->playerReady, false) << "choosing the strength picks no hand";
}

INSTANTIATE_TEST_SUITE_P(Presses, ChoosingTest,
                         ::testing::Values(PressCase{"ByTouch", false}, PressCase{"ByKey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComputerStrengthRowTest, AValueThatIsNoStrengthIsRefused) {
    settings.SetInt(ComputerStrengthKey, 3);
    ASSERT_TRUE(OpenHandSelection(1));
    std::vector<std::string> logs;
    // The sink captures logs by reference, so the previous one goes back before the first ASSERT,
    // which could end the test and destroy logs.
    engine::LogSink previous =
        engine::SetLogSink([&](std::string_view line) { logs.emplace_back(line); });
    Row()->Choose(9);
    engine::SetLogSink(previous);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("9 is not a strength"), std::string::npos) << logs[0];
    ExpectShown(ComputerStrength::Hard);
    EXPECT_EQ(settings.GetInt(ComputerStrengthKey), 3);
}

TEST_F(ComputerStrengthRowTest, TheMatchAfterTheChoicePlaysItAndShowsIt) {
    ASSERT_TRUE(OpenHandSelection(1));
    Step(60);
    TapAndRelease(CentreOf(ButtonPath(2))); // Hard
    ASSERT_TRUE(Settle(1));
    TapAndRelease(CentredCard(1));
    for (int i = 0; i < 600 && !Manager(); ++i) {
        Step();
    }
    ASSERT_NE(Manager(), nullptr);
    Step();
    PlayerControls* computer = Manager()->player2;
    ASSERT_NE(computer, nullptr);
    PlayerAI* ai = computer->GetObject()->GetComponent<PlayerAI>();
    ASSERT_NE(ai, nullptr);
    // The component's number is one below the stored one here: Hard is stored as 3 and played as
    // 2.
    EXPECT_EQ(ai->difficulty, 2);
    // The number alone would not tell a chosen Hard from one that was drawn.
    EXPECT_FALSE(ai->drawnAtRandom);
    auto* level = Get<engine::Text>("ScoreHolderPlayer2/Level/Text");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->text, "HARD");
}

} // namespace
} // namespace game::testing
