// Saved values that no run of the game writes (a damaged file, a hand-edited save, another
// version's leftovers) before the game starts: each is read the way the game defines, the
// menu and a whole match still run, and nothing crashes. A value of the wrong kind (text
// where a number belongs, or the other way round) is named in a log line and read as the
// store's default.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "game/bots/bot_match.hpp"
#include "game/menus/menu_manager.hpp"
#include "game/menus/rate.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"

namespace game::testing {
namespace {

using bots::HeadlessGame;
using Saved = std::vector<std::pair<std::string, engine::SettingValue>>;

struct StoredCase {
    const char* name;
    Saved saved;
    int points;                     // matchMakingPoints once the game has started
    std::vector<int> unlocked;      // hands the save takes off the scene's locked list
    std::optional<int> soundOn;     // SoundManager::soundOn in the menu
    std::optional<int> musicOn;     // SoundManager::musicOn in the menu
    std::optional<bool> offMark;    // the menu's sound button shows "off"
    std::optional<bool> ratePrompt; // the menu opens the rate prompt
    const char* log = nullptr;      // a line the game logs about the value
};
void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Repeated(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) {
        s += (i ? "#" : "") + piece;
    }
    return s;
}

void Fill(engine::SettingsStore& store, const Saved& saved) {
    for (const auto& [key, value] : saved) {
        if (const int* i = std::get_if<int>(&value)) {
            store.SetInt(key, *i);
        } else {
            ASSERT_TRUE(store.SetString(key, std::get<std::string>(value))) << key;
        }
    }
}

// Steps until the main menu has started; false when it does not come.
bool OpenMainMenu(HeadlessGame& game) {
    if (!game.GetEngine().LoadScene("Intro")) {
        return false;
    }
    for (int i = 0; i < 1200; ++i) {
        game.Step(1.0f / 60.0f);
        engine::Object* canvas = game.GetEngine().Find("Canvas");
        MenuManager* menus = canvas ? canvas->GetComponent<MenuManager>() : nullptr;
        if (game.GetEngine().ActiveSceneName() == "MainScene" && menus && menus->Started()) {
            return true;
        }
    }
    return false;
}

// The scene's own locked list: what a first run starts with.
std::vector<int> SceneLockedHands() {
    HeadlessGame game(1);
    if (!OpenMainMenu(game) || !GlobalVariables::globalVariables.Get()) {
        ADD_FAILURE() << "the main menu did not start on an empty save";
        return {};
    }
    return GlobalVariables::globalVariables.Get()->lockedHandsIndices;
}

class StoredValuesOutOfRange : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredValuesOutOfRange, TheMenuAndAMatchRunOnWhatTheGameReadsFromThem) {
    const StoredCase& c = GetParam();
    static const std::vector<int> sceneLocked = SceneLockedHands();
    ASSERT_FALSE(sceneLocked.empty()) << "the scene locks no hand; the cases need some";
    std::vector<int> locked = sceneLocked;
    for (int hand : c.unlocked) {
        auto found = std::find(locked.begin(), locked.end(), hand);
        ASSERT_NE(found, locked.end())
            << "the case unlocks hand " << hand << ", which the scene does not lock";
        locked.erase(found);
    }

    engine::LogCapture log;
    {
        HeadlessGame game(3);
        Fill(game.Settings(), c.saved);
        ASSERT_TRUE(OpenMainMenu(game))
            << "the main menu did not start (scene '" << game.GetEngine().ActiveSceneName() << "')";
        GlobalVariables* holder = GlobalVariables::globalVariables.Get();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(GlobalVariables::matchMakingPoints, c.points);
        EXPECT_EQ(holder->lockedHandsIndices, locked);
        if (c.soundOn) {
            EXPECT_EQ(SoundManager::soundOn, *c.soundOn);
        }
        if (c.musicOn) {
            EXPECT_EQ(SoundManager::musicOn, *c.musicOn);
        }
        engine::Object* canvas = game.GetEngine().Find("Canvas");
        MenuManager* menus = canvas->GetComponent<MenuManager>();
        if (c.offMark) {
            engine::Object* mark =
                canvas->Find("MainMenu/AnimationHolder/BottomBar/SoundButton/SoundOffImage");
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->ActiveSelf(), *c.offMark);
        }
        if (c.ratePrompt) {
            ASSERT_NE(menus->RatePopUp(), nullptr);
            EXPECT_EQ(menus->RatePopUp()->ActiveSelf(), *c.ratePrompt);
        }
        // The menu's sound button switches any stored value to a plain 0 or 1.
        const int before = SoundManager::soundOn;
        menus->ToggleSound();
        EXPECT_EQ(SoundManager::soundOn, before == 1 ? 0 : 1);
        EXPECT_EQ(game.Settings().GetInt("SoundOn", -1), SoundManager::soundOn);
    }

    // A whole match against the computer on the same save, every rule checked each frame.
    HeadlessGame game(4);
    Fill(game.Settings(), c.saved);
    bots::BotMatchOptions o;
    o.seed = 4;
    o.players = 1;
    const bots::BotMatchResult r = bots::PlayBotMatch(game, o);
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.finished);
    // The person's result moves the total by 20 (kept within the 32-bit range), and it is
    // saved as a number whatever the save held.
    const long long moved = static_cast<long long>(c.points) + (r.winner == 1 ? 20 : -20);
    const int after = static_cast<int>(std::clamp<long long>(moved, INT_MIN, INT_MAX));
    const engine::MemorySettingsStore restarted = game.MemorySettings()->Restarted();
    ASSERT_TRUE(restarted.HasKey("MMP"));
    EXPECT_EQ(restarted.GetInt("MMP", 12345), after);
    EXPECT_EQ(GlobalVariables::matchMakingPoints, after);
    if (c.log) {
        EXPECT_TRUE(log.Contains(c.log)) << "no log line with '" << c.log << "'";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValuesOutOfRange,
    ::testing::Values(
        StoredCase{"NegativePoints", {{"MMP", -7}}, -7, {}},
        StoredCase{"LowestPoints", {{"MMP", INT_MIN}}, INT_MIN, {}},
        // A win stops at the top of the range instead of wrapping round (the match-making
        // tests check the log line for each end of the range).
        StoredCase{"HighestPoints", {{"MMP", INT_MAX}}, INT_MAX, {}},
        StoredCase{"PointsAsText",
                   {{"MMP", std::string("lots")}},
                   0,
                   {},
                   {},
                   {},
                   {},
                   {},
                   "\"MMP\" is text"},
        StoredCase{"UnlockedHandsOfEveryKindOfJunk",
                   {{"UnlockedHands", std::string("x#-1# 7 #99999999999#+8#8#7#999#1e1#")}},
                   0,
                   {7, 8}},
        StoredCase{"UnlockedHandsBeyondTheHands",
                   {{"UnlockedHands", std::string("12#100#2147483647#-2147483648#40")}},
                   0,
                   {},
                   {},
                   {},
                   {},
                   {},
                   "past the last of the 12 (12, 100, 2147483647, 40); they unlock nothing"},
        StoredCase{"UnlockedHandsRepeatedThousandsOfTimes",
                   {{"UnlockedHands", Repeated("9", 20000)}},
                   0,
                   {9}},
        StoredCase{"UnlockedHandsAsANumber",
                   {{"UnlockedHands", 3}},
                   0,
                   {},
                   {},
                   {},
                   {},
                   {},
                   "\"UnlockedHands\" is a number"},
        // Only 0 and 1 are written. Anything else is brought to the nearer of the two with a
        // log line before any reader sees it: the cues play only at exactly 1, and a stray 5
        // once left every cue silent while the menu showed sound on.
        StoredCase{"SwitchesAboveOne",
                   {{"SoundOn", 5}, {"MusicOn", 7}},
                   0,
                   {},
                   1,
                   1,
                   false,
                   {},
                   "settings: the saved \"SoundOn\" is 5, not 0 or 1; it is 1 (on)"},
        StoredCase{"SwitchesBelowZero",
                   {{"SoundOn", -1}, {"MusicOn", INT_MIN}},
                   0,
                   {},
                   0,
                   0,
                   true,
                   {},
                   "settings: the saved \"MusicOn\" is -2147483648, not 0 or 1; it is 0 (off)"},
        StoredCase{"RateAnswerAboveOne",
                   {{"alreadyRated", 3}, {"appStartedNumber", 9}},
                   0,
                   {},
                   {},
                   {},
                   {},
                   false,
                   "\"alreadyRated\" is 3, not 0 or 1; it is 1 (answered)"},
        StoredCase{
            "RewardLevelPastTheWeek",
            {{"LevelReward", 40}, {"DailyRewardLastLevel", -3}},
            0,
            {},
            {},
            {},
            {},
            {},
            "\"LevelReward\" is 40, not from 0 to 6; dropped, as if it had never been saved"},
        StoredCase{"MusicOffSoundOn", {{"SoundOn", 1}, {"MusicOn", 0}}, 0, {}, 1, 0, false},
        StoredCase{"SwitchesAsText",
                   {{"SoundOn", std::string("on")}, {"MusicOn", std::string("1")}},
                   0,
                   {},
                   0,
                   0,
                   true,
                   {},
                   "\"SoundOn\" is text"},
        // The start count is past any threshold already: the prompt comes, and the count
        // does not overflow on the way.
        StoredCase{"StartCountAtTheTop", {{"appStartedNumber", INT_MAX}}, 0, {}, {}, {}, {}, true},
        StoredCase{"StartCountNegative",
                   {{"appStartedNumber", INT_MIN}},
                   0,
                   {},
                   {},
                   {},
                   {},
                   false,
                   "\"appStartedNumber\" is -2147483648, below 0; it is 0 (no start counted)"},
        // Keys the game never reads change nothing.
        StoredCase{"HandChoicesAreNotSaved",
                   {{"player1HandIndex", 999}, {"player2HandIndex", -5}},
                   0,
                   {}}),
    [](const ::testing::TestParamInfo<StoredCase>& i) { return std::string(i.param.name); });

// Hand indices are never saved; the ones handed to a match come from the hand selection or
// the command line. One that names no hand builds hand 0 instead, with a log line, on the
// way in from the opening scene and on a rematch alike.
TEST(HandIndicesOutOfRange, TheMatchBuildsTheFirstHandInstead) {
    engine::LogCapture log;
    HeadlessGame game(5);
    const int hands = game.HandCount();
    bots::BotMatchOptions o;
    o.seed = 5;
    o.players = 2;
    o.hand1 = hands; // one past the last
    o.hand2 = INT_MAX;
    bots::BotMatchResult r = bots::PlayBotMatch(game, o);
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(log.Contains("there is no hand " + std::to_string(hands)));
    EXPECT_EQ(GlobalVariables::player1HandIndex, 0);

    o.hand1 = -5;
    o.hand2 = hands + 3;
    r = bots::PlayBotMatch(game, o); // the rematch: straight into "Level" with these
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(log.Contains("player 1 chose hand -5"));
    EXPECT_TRUE(log.Contains("player 2 chose hand " + std::to_string(hands + 3)));
}

} // namespace
} // namespace game::testing
