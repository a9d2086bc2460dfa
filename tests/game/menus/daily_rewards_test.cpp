// The daily reward: which reward is due on which day, and the panel of the real main menu
// counting it up, stamping the time and leaving.
#include "game/menus/daily_rewards.hpp"

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/game_entry.hpp"
#include "game/state/wallet.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

using Schedule = DailyRewardSchedule;

struct DueCase {
    const char* name;
    const char* today;
    const char* lastDate;
    int lastLevel;
    bool due;
    int level;
};

void PrintTo(const DueCase& c, std::ostream* os) {
    *os << c.name;
}

class RewardDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(RewardDue, FollowsTheDaysInARow) {
    const DueCase& c = GetParam();
    const Schedule::Due due = Schedule::DueOn(c.today, c.lastDate, c.lastLevel);
    EXPECT_EQ(due.due, c.due);
    EXPECT_EQ(due.level, c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewardDue,
    ::testing::Values(DueCase{"FirstDayEver", "2026-03-10", "", 0, true, 1},
                      DueCase{"NextDay", "2026-03-11", "2026-03-10", 1, true, 2},
                      DueCase{"FifthDayInARow", "2026-03-14", "2026-03-13", 4, true, 5},
                      DueCase{"SixthDayIsTheSixthReward", "2026-03-15", "2026-03-14", 5, true, 6},
                      DueCase{"AfterTheSixthANewWeek", "2026-03-16", "2026-03-15", 6, true, 1},
                      DueCase{"AMissedDayStartsAgain", "2026-03-13", "2026-03-11", 3, true, 1},
                      DueCase{"AlreadyTakenToday", "2026-03-11", "2026-03-11", 2, false, 0},
                      DueCase{"ClockSetBack", "2026-03-09", "2026-03-11", 2, false, 0},
                      DueCase{"AcrossTheYear", "2027-01-01", "2026-12-31", 2, true, 3},
                      DueCase{"LeapDay", "2028-02-29", "2028-02-28", 1, true, 2},
                      DueCase{"NoLeapDayIn2027", "2027-03-01", "2027-02-28", 1, true, 2},
                      DueCase{"UnreadableLastDate", "2026-03-11", "yesterday", 4, true, 1},
                      DueCase{"UnreadableStoredLevel", "2026-03-11", "2026-03-10", 9, true, 1},
                      DueCase{"UnreadableToday", "2026-02-30", "", 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr const char* CoinText =
    "DailyReward/AnimationHolder/Body/CoinsHolder/AnimationHolder/Text";
constexpr const char* CollectButton =
    "Canvas/PopUps/DailyReward/AnimationHolder/Body/CollectButton";

class DailyRewardTest : public MenuTest {
  protected:
    std::string now = "2026-03-10 09:30:00";

    void SetUp() override {
        MenuTest::SetUp();
        DailyRewards::ResetStatics();
        LocalClock::Source() = [this] { return now; };
    }
    void TearDown() override {
        MenuTest::TearDown();
        LocalClock::Source() = nullptr;
        DailyRewards::ResetStatics();
    }

    engine::Object* Panel() const { return Below("PopUps/DailyReward"); }
    DailyRewards* Rewards() const { return Panel()->GetComponent<DailyRewards>(); }
    engine::Animator* PanelAnimator() const { return Panel()->GetComponent<engine::Animator>(); }
    // Below the panel: it stays readable after the panel has gone.
    std::string Coins() const {
        return Panel()
            ->Find(CoinText + std::string("DailyReward/").size())
            ->GetComponent<engine::Text>()
            ->GetText();
    }
    // The main menu again, as after a match, on the day `date`.
    bool ReopenOn(const std::string& date) {
        now = date + " 08:00:00";
        Menus()->BackToMainMenu();
        Step();
        return StepUntilScene("MainScene");
    }
    // The coin text each time it changes from "0", from the frame of the call that started
    // the count (it shows its first value at once) until the panel starts leaving.
    struct Count {
        std::vector<std::string> shown;
        std::vector<float> at;
        float departed = -1;
    };
    Count CountUp(size_t mark, float limit = 3) {
        Count c;
        std::string last = "0";
        const float until = Now() + limit;
        while (true) {
            if (Coins() != last) {
                last = Coins();
                c.shown.push_back(last);
                c.at.push_back(Now());
            }
            if (c.departed < 0 && PlayCount(PanelAnimator(), "DailyRewardDeparting", mark) > 0) {
                c.departed = Now();
            }
            if (Now() >= until || c.departed >= 0) {
                return c;
            }
            Step();
        }
    }
};

TEST_F(DailyRewardTest, FirstDayOpensThePanelWithLevelOneAndCountsAHundred) {
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(Panel()->ActiveSelf());
    EXPECT_EQ(settings.GetInt("LevelReward"), 1);
    EXPECT_EQ(DailyRewards::LevelReward, 1);
    EXPECT_EQ(Coins(), "0");
    Step(60);
    // The arrival lit the first day only.
    EXPECT_EQ(Get<engine::Image>("Day1/Image")->color, (engine::Color{1, 1, 1, 1}));
    EXPECT_NE(Get<engine::Image>("Day2/Image")->color, (engine::Color{1, 1, 1, 1}));

    Tap(CentreOf(CollectButton));
    const size_t mark = TraceMark();
    Step();
    const float clicked = Now();
    const Count c = CountUp(mark);
    EXPECT_EQ(c.shown, (std::vector<std::string>{"10", "20", "30", "40", "50", "60", "70", "80",
                                                 "90", "100"}));
    ASSERT_EQ(c.at.size(), 10u);
    EXPECT_FLOAT_EQ(c.at[0], clicked) << "the first value shows in the frame of the click";
    // One value every 0.07 s: each in the first frame at least that long after the last.
    for (size_t i = 1; i < c.at.size(); ++i) {
        const float gap = c.at[i] - c.at[i - 1];
        EXPECT_GE(gap, 0.07f - 1e-4f) << i;
        EXPECT_LT(gap, 0.07f + FrameStep) << i;
    }
    // The last wait of the count, then 0.2 s before the panel leaves.
    EXPECT_GE(c.departed - c.at[9], 0.27f - 1e-4f);
    EXPECT_LT(c.departed - c.at[9], 0.27f + 2 * FrameStep);
    EXPECT_EQ(settings.Restarted().GetString("VremeQuit"), now);
    EXPECT_EQ(settings.Restarted().GetString(Schedule::LastRewardDateKey), "2026-03-10");
    EXPECT_EQ(SavedInt(Schedule::LastRewardLevelKey), 1);
    Step(40);
    EXPECT_FALSE(Panel()->ActiveSelf()) << "the departure puts the panel away";
}

// The reward pop-up is what is open on the main menu: Escape and a phone's Back collect it, as
// they close every other pop-up, instead of leaving the game from under it.
TEST_F(DailyRewardTest, BackOnThePanelCollectsItAndStaysInTheGame) {
    int leaves = 0;
    ASSERT_TRUE(OpenMainMenu());
    engine->homeScene = game::Entry().homeScene;
    engine->leaveGame = [&] { ++leaves; };
    ASSERT_TRUE(Panel()->ActiveSelf());
    Step(60);
    const size_t mark = TraceMark();
    engine->QueueEvent(engine::PlatformEvent::Simple(engine::PlatformEvent::Type::Back));
    Step();
    EXPECT_TRUE(TraceHas("back " + std::string(CollectButton), mark));
    const Count c = CountUp(mark);
    ASSERT_FALSE(c.shown.empty()) << "the reward was not collected";
    EXPECT_EQ(c.shown.back(), "100");
    EXPECT_EQ(leaves, 0);
    EXPECT_EQ(settings.Restarted().GetString(Schedule::LastRewardDateKey), "2026-03-10");
    engine->leaveGame = nullptr;
}

TEST_F(DailyRewardTest, DaysInARowPayMoreAndTheSameDayPaysOnce) {
    ASSERT_TRUE(OpenMainMenu());
    Tap(CentreOf(CollectButton));
    Step();
    CountUp(TraceMark());

    ASSERT_TRUE(ReopenOn("2026-03-10"));
    EXPECT_FALSE(Panel()->ActiveSelf()) << "one reward a day";
    ASSERT_TRUE(ReopenOn("2026-03-08"));
    EXPECT_FALSE(Panel()->ActiveSelf()) << "a clock set back pays nothing";
    ASSERT_TRUE(ReopenOn("2026-03-11"));
    ASSERT_TRUE(Panel()->ActiveSelf());
    EXPECT_EQ(DailyRewards::LevelReward, 2);
    Tap(CentreOf(CollectButton));
    const size_t mark = TraceMark();
    Step();
    EXPECT_EQ(CountUp(mark).shown.back(), "200");
    EXPECT_EQ(SavedInt(Schedule::LastRewardLevelKey), 2);

    // Not collected on the twelfth: the thirteenth starts the week again.
    ASSERT_TRUE(ReopenOn("2026-03-13"));
    ASSERT_TRUE(Panel()->ActiveSelf());
    EXPECT_EQ(DailyRewards::LevelReward, 1);
}

TEST_F(DailyRewardTest, TheSixthDayPaysItsBonusAndLeavesWithItsOwnAnimation) {
    settings.SetString(Schedule::LastRewardDateKey, "2026-03-09");
    settings.SetInt(Schedule::LastRewardLevelKey, 5);
    settings.SetInt(Wallet::CoinsKey, 40);
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(Panel()->ActiveSelf());
    EXPECT_EQ(DailyRewards::LevelReward, 6);
    Step(90);
    for (int day = 1; day <= 6; ++day) {
        EXPECT_EQ(Get<engine::Image>("Day" + std::to_string(day) + "/Image")->color,
                  (engine::Color{1, 1, 1, 1}))
            << day;
    }
    const size_t mark = TraceMark();
    Tap(CentreOf(CollectButton));
    Step();
    EXPECT_TRUE(Rewards()->RewardCompleted());
    EXPECT_EQ(SavedInt(Wallet::CoinsKey), 1040) << "the bonus is in the wallet at once";
    EXPECT_EQ(PlayCount(PanelAnimator(), "SixthRewardTaken", mark), 1);
    Step(70);
    EXPECT_EQ(Coins(), "1000") << "the panel counts the bonus in";
    EXPECT_EQ(settings.Restarted().GetString("VremeQuit"), now);
    EXPECT_EQ(PlayCount(PanelAnimator(), "DailyRewardDeparting", mark), 1)
        << "only the send-off's own departure";
    Step(40);
    EXPECT_FALSE(Panel()->ActiveSelf());
    EXPECT_EQ(Get<engine::Text>("Canvas/MainMenu/AnimationHolder/CoinBalance/Text")->GetText(),
              "1040");
}

// What a player sees of the week: the days already collected ticked, today's card marked,
// and once today's reward is in, COLLECT says so and takes no second tap.
TEST_F(DailyRewardTest, CollectedDaysAndTodayAreMarkedAndCollectWorksOnce) {
    settings.SetString(Schedule::LastRewardDateKey, "2026-03-09");
    settings.SetInt(Schedule::LastRewardLevelKey, 3);
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_EQ(DailyRewards::LevelReward, 4);
    Step(90);
    auto card = [&](int day) {
        return Panel()->Find("AnimationHolder/Body/Days/Day" + std::to_string(day));
    };
    auto ticked = [&](int day) { return card(day)->Find("Check")->ActiveSelf(); };
    auto label = [&](int day) {
        return card(day)->Find("Label")->GetComponent<engine::Text>()->GetText();
    };
    for (int day = 1; day <= 6; ++day) {
        EXPECT_EQ(ticked(day), day < 4) << day;
        EXPECT_EQ(label(day), day == 4 ? "TODAY" : "Day " + std::to_string(day)) << day;
    }
    const engine::Color todayColour = card(4)->GetComponent<engine::Image>()->color;
    EXPECT_NE(todayColour, card(3)->GetComponent<engine::Image>()->color);
    EXPECT_NE(todayColour, card(5)->GetComponent<engine::Image>()->color);

    Tap(CentreOf(CollectButton));
    Step();
    auto* button = Get<engine::Button>(CollectButton);
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_EQ(Get<engine::Text>(std::string(CollectButton) + "/Text")->GetText(), "COLLECTED");
    EXPECT_TRUE(ticked(4));
    EXPECT_EQ(label(4), "Day 4");
    EXPECT_EQ(SavedInt(Wallet::CoinsKey), 400);

    // A second tap (or C) while the coins count in: no click, no second payment.
    const size_t mark = TraceMark();
    Tap(CentreOf(CollectButton));
    PressKey("KeyC");
    EXPECT_FALSE(TraceHas("cue buttonClick", mark));
    CountUp(mark);
    EXPECT_EQ(SavedInt(Wallet::CoinsKey), 400);
}

// The daily reward and the rate prompt never stand on top of each other: the reward opens
// first, and the prompt once the reward's panel has gone.
TEST_F(DailyRewardTest, TheRatePromptWaitsUntilTheRewardHasGone) {
    settings.SetInt("appStartedNumber", 5); // this is the sixth start
    ASSERT_TRUE(OpenMainMenu());
    engine::Object* prompt = Below("PopUps/PopUpRate");
    EXPECT_TRUE(Panel()->ActiveSelf());
    Step(120); // a player reads the panel
    EXPECT_FALSE(prompt->ActiveSelf()) << "not over the reward";
    Tap(CentreOf(CollectButton));
    Step();
    const size_t mark = TraceMark();
    const Count count = CountUp(mark);
    ASSERT_GE(count.departed, 0.0f);
    EXPECT_FALSE(prompt->ActiveSelf()) << "not while the panel leaves";
    while (Panel()->ActiveSelf() && Now() < count.departed + 3) {
        Step();
    }
    ASSERT_FALSE(Panel()->ActiveSelf());
    Step();
    EXPECT_TRUE(prompt->ActiveSelf()) << "the prompt follows the reward";
    EXPECT_TRUE(TraceHas("cue showPopup", mark));
    EXPECT_EQ(SavedInt("appStartedNumber"), 0);

    // The same day again: no reward, and the prompt is not due yet.
    ASSERT_TRUE(RestartToMainMenu());
    EXPECT_FALSE(Panel()->ActiveSelf());
    EXPECT_FALSE(Below("PopUps/PopUpRate")->ActiveSelf());
}

// The panel's own rules, for any level the store may hold.
struct LevelCase {
    const char* name;
    int level;
    bool throughCollect;
    std::vector<std::string> shown; // the coin text as it counts
    bool departs;
    int paid; // coins into the wallet
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> Bonus() {
    std::vector<std::string> shown;
    for (int coins = 100; coins <= 1000; coins += 100) {
        shown.push_back(std::to_string(coins));
    }
    return shown;
}

class RewardLevels : public DailyRewardTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(RewardLevels, CountTheAmountOfTheLevel) {
    const LevelCase& c = GetParam();
    ASSERT_TRUE(OpenMainMenu());
    Step(60);
    DailyRewards::LevelReward = c.level;
    const size_t mark = TraceMark();
    if (c.throughCollect) {
        Rewards()->Collect();
    } else {
        Rewards()->TakeReward();
    }
    EXPECT_TRUE(Rewards()->RewardCompleted());
    const Count count = CountUp(mark, 2);
    EXPECT_EQ(count.shown, c.shown);
    EXPECT_EQ(count.departed >= 0, c.departs);
    // A count that ran stamps the time; the sixth reward's panel leaves by its own send-off.
    EXPECT_EQ(settings.Restarted().GetString("VremeQuit") == now, c.departs || c.paid > 0);
    EXPECT_EQ(SavedInt(Wallet::CoinsKey, 0), c.paid);

    // Taken once: a second collect changes nothing.
    const std::string coins = Coins();
    Rewards()->Collect();
    Step(60);
    EXPECT_EQ(Coins(), coins);
    EXPECT_EQ(TraceCount("DailyRewardDeparting", mark), c.departs ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewardLevels,
    ::testing::Values(
        LevelCase{"LevelThree",
                  3,
                  true,
                  {"30", "60", "90", "120", "150", "180", "210", "240", "270", "300"},
                  true,
                  300},
        LevelCase{"LevelZeroDepartsAtOnce", 0, true, {}, true, 0},
        LevelCase{"LevelSixThroughCollectPaysTheBonus", 6, true, Bonus(), false, 1000},
        LevelCase{"LevelSevenThroughCollectPaysTheBonus", 7, true, Bonus(), false, 1000},
        LevelCase{"LevelSixThroughTakeReward", 6, false, {}, false, 0},
        LevelCase{"LevelSevenThroughTakeRewardHasNoAmount", 7, false, {}, false, 0},
        LevelCase{"NegativeLevelHasNoAmount", -1, true, {}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DailyRewardTest, LevelZeroStampsTheTimeAndDepartsAfterAFifthOfASecond) {
    ASSERT_TRUE(OpenMainMenu());
    Step(60);
    DailyRewards::LevelReward = 0;
    const size_t mark = TraceMark();
    Rewards()->Collect();
    const float called = Now();
    EXPECT_EQ(settings.Restarted().GetString("VremeQuit"), now);
    StepToFrameBefore(called + 0.2f);
    EXPECT_EQ(TraceCount("DailyRewardDeparting", mark), 0);
    Step();
    EXPECT_EQ(TraceCount("DailyRewardDeparting", mark), 1);
}

TEST_F(DailyRewardTest, PausingStampsTheTimeAndResumingDoesNot) {
    ASSERT_TRUE(OpenMainMenu());
    const int saves = settings.SaveCount();
    now = "2026-03-10 21:15:00";
    engine->QueueEvent(engine::PlatformEvent::Simple(engine::PlatformEvent::Type::Pause));
    Step();
    EXPECT_EQ(settings.Restarted().GetString("VremeQuit"), "2026-03-10 21:15:00");
    EXPECT_EQ(Rewards()->TimeQuitString(), "2026-03-10 21:15:00");
    EXPECT_EQ(settings.SaveCount(), saves + 1);
    now = "2026-03-10 21:40:00";
    engine->QueueEvent(engine::PlatformEvent::Simple(engine::PlatformEvent::Type::Resume));
    Step();
    EXPECT_EQ(settings.Restarted().GetString("VremeQuit"), "2026-03-10 21:15:00");
    EXPECT_EQ(settings.SaveCount(), saves + 1);
}

TEST_F(DailyRewardTest, WithoutACalendarNoRewardIsDue) {
    LocalClock::Source() = nullptr;
    ASSERT_TRUE(OpenMainMenu());
    EXPECT_FALSE(Panel()->ActiveSelf());
    EXPECT_FALSE(settings.HasKey("LevelReward"));
}

} // namespace
} // namespace game::testing
