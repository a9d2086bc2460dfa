// A disk that refuses every save (full, or read-only): the game plays on with the values it
// has and says so once in the log, not on every save. When saving works again, everything it
// kept meanwhile goes down with the next save.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "game/match/player_controls.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

constexpr std::string_view SaveFailedLine = "settings: could not save";
constexpr std::string_view SavedAgainLine = "settings: saved again";

int Count(const engine::LogCapture& log, std::string_view needle) {
    int n = 0;
    for (const std::string& line : log.Lines()) {
        n += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

class SaveFailureTest : public MenuTest {};

TEST_F(SaveFailureTest, TheMenuPlaysOnWithItsValuesAndSaysSoOnce) {
    settings.SetSaveFails(true);
    engine::LogCapture log;
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    // The first run writes its defaults (sound switches, hands, start count) and saves them.
    const int failedAtStart = settings.FailedSavesInARow();
    EXPECT_GE(failedAtStart, 1);

    for (int press = 1; press <= 3; ++press) {
        PressKey("KeyM");
        EXPECT_EQ(SoundManager::soundOn, press % 2 == 0 ? 1 : 0) << "press " << press;
    }
    Step(120);

    // Every press tried to save, and every try failed.
    EXPECT_EQ(settings.FailedSavesInARow(), failedAtStart + 3);
    EXPECT_EQ(Count(log, SaveFailedLine), 1);
    EXPECT_TRUE(log.Contains("the game goes on with the values it has"));
    EXPECT_TRUE(settings.Restarted().Entries().empty());
    // What the game reads back is what it set: the switch it shows is the one it keeps.
    EXPECT_EQ(settings.GetInt("SoundOn", -1), 0);
    EXPECT_TRUE(SoundOffImage()->ActiveSelf());
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
    EXPECT_TRUE(Menus()->Started());
}

TEST_F(SaveFailureTest, ASaveThatWorksWritesWhatWasKeptAndTheNextFailureIsNewsAgain) {
    settings.SetSaveFails(true);
    engine::LogCapture log;
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    PressKey("KeyM");
    EXPECT_EQ(SoundManager::soundOn, 0);

    settings.SetSaveFails(false);
    PressKey("KeyM");
    EXPECT_EQ(Count(log, SavedAgainLine), 1);
    EXPECT_EQ(settings.FailedSavesInARow(), 0);
    // The defaults of the first run, kept in memory while saving failed, are saved now.
    engine::MemorySettingsStore restarted = settings.Restarted();
    EXPECT_EQ(restarted.GetInt("SoundOn", -1), 1);
    EXPECT_EQ(restarted.GetInt("MusicOn", -1), 1);
    EXPECT_TRUE(restarted.HasKey("MMP"));
    EXPECT_TRUE(restarted.HasKey("UnlockedHands"));

    settings.SetSaveFails(true);
    PressKey("KeyM");
    PressKey("KeyM");
    EXPECT_EQ(Count(log, SaveFailedLine), 2);
    EXPECT_EQ(settings.FailedSavesInARow(), 2);
    EXPECT_EQ(settings.Restarted().GetInt("SoundOn", -1), 1);
}

TEST_F(SaveFailureTest, AMatchKeepsItsPointsInMemoryWhenTheyCannotBeSaved) {
    settings.SetSaveFails(true);
    engine::LogCapture log;
    ASSERT_TRUE(StartMatch());
    const int before = GlobalVariables::matchMakingPoints;
    PlayerControls* player = Player(1);
    ASSERT_NE(player, nullptr);
    player->SetMMPoints(5);
    player->SetMMPoints(-2);
    Step(120);

    EXPECT_EQ(GlobalVariables::matchMakingPoints, before + 3);
    EXPECT_EQ(settings.GetInt("MMP", -1), before + 3);
    EXPECT_FALSE(settings.Restarted().HasKey("MMP"));
    EXPECT_EQ(Count(log, SaveFailedLine), 1);
    EXPECT_EQ(engine->ActiveSceneName(), "Level");
    EXPECT_NE(Manager(), nullptr);
}

} // namespace
} // namespace game::testing
