#pragma once
// The daily reward panel "DailyReward" and the schedule that decides which reward is due.
//
// DailyRewards drives the panel: collecting counts the coin text up by the amount of the
// stored reward level, stamps the local date and time under "VremeQuit" and lets the panel
// leave. It also stamps "VremeQuit" whenever the application is paused or quits. It reads
// the level from "LevelReward" and nothing more.
//
// DailyRewardSchedule writes that level when the main menu starts, and opens the panel only
// when a reward is due: level 1 on the first day, one more for each following calendar day
// in a row up to 5, the sixth reward on the sixth day, then a new week from 1; a missed day
// starts again at 1. At most one reward is paid per local calendar day. The day of the last
// reward taken is kept as an ISO date under a key of its own, so a clock set back never pays
// twice: nothing is due until the calendar has passed that day again.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Registry;
class Text;
} // namespace engine

namespace game {

// The local date and time as text ("2026-12-22 19:31:25"). The game installs the device's
// clock at start-up; without one (a test engine) the schedule finds no reward due and the
// time stamps fall back to the platform's clock.
class LocalClock {
  public:
    static std::function<std::string()>& Source();
    static bool Installed() { return static_cast<bool>(Source()); }
    static void InstallDeviceClock();
    static std::string Now();
};

class DailyRewards : public engine::Component {
    FLINCH_COMPONENT(DailyRewards, engine::Component)
  public:
    // Coins of reward levels 0 to 6, indexed by level; every amount is a multiple of 10.
    inline static const std::array<int, 7> DailyRewardAmount = {0, 100, 200, 300, 400, 500, 1000};
    // The current reward level, loaded when a panel is created.
    inline static int LevelReward = 0;

  private:
    bool rewardCompleted = false;
    engine::Ref<engine::Text> moneyText;
    std::string timeQuitString;
    bool departAfterCount = true;
    static constexpr int SixthRewardLevel = 6;

  public:
    // Fires once when the panel first becomes active: the coin text and the level.
    void Awake() override;
    // Fires with true when the application is paused or hidden.
    void OnApplicationPause(bool paused) override;
    // Fires once when the application is about to quit.
    void OnApplicationQuit() override;

    // Each of these takes the reward once: the coins go into the wallet at once, the coin
    // text counts them up and the COLLECT button is disabled and says so.
    void Collect();
    // An ordinary reward (levels 0 to 5); a level without an amount only marks it taken.
    void TakeReward();
    // The bonus of the sixth day (levels above 5): the last amount of the table.
    void TakeSixthReward();
    // For the panel's animation events.
    void HideAfterSixtDay();
    void SetActiveDay(int dayNumber);

    engine::Routine moneyCounter(int kolicina);

    bool RewardCompleted() const { return rewardCompleted; }
    const std::string& TimeQuitString() const { return timeQuitString; }
    static void ResetStatics() { LevelReward = 0; }

  private:
    void StampTime();
    void Pay(int amount, const std::string& why);
    void DisableCollect();
};

class DailyRewardSchedule : public engine::Component {
    FLINCH_COMPONENT(DailyRewardSchedule, engine::Component)
  public:
    // The reward panel, inactive in the scene file; opened when a reward is due.
    engine::Object* panel = nullptr;

    static constexpr const char* LastRewardDateKey = "DailyRewardLastDate";
    static constexpr const char* LastRewardLevelKey = "DailyRewardLastLevel";
    static constexpr int SixthRewardLevel = 6;

    // What is due today after a reward of `lastLevel` on `lastDate` (both ISO dates
    // "YYYY-MM-DD"; an empty or unreadable last date means no reward was ever taken).
    struct Due {
        bool due = false;
        int level = 0;
    };
    static Due DueOn(const std::string& today, const std::string& lastDate, int lastLevel);
    // Days since 1970-01-01 of an ISO date; false when it is not one.
    static bool DayNumber(const std::string& isoDate, long& out);

    // Fires once before the first frame step: writes "LevelReward", opens the panel if due.
    void Start() override;
    // Bound after Collect on the panel's button: remembers today's reward as taken, and
    // sends a sixth reward's panel off with its own animation.
    void RewardTaken();

    const Due& Today() const { return today; }
    // Works out once whether a reward is due today; the main menu asks before it decides on
    // the rate prompt, so the two never open on the same start.
    const Due& Decide();

  private:
    // Collected days get a tick and a green card, today's card is gold and says TODAY.
    void ShowDays();

    Due today;
    std::string todayDate;
    bool decided = false;
    bool taken = false;
    std::array<std::optional<engine::Color>, SixthRewardLevel> cardColours;
};

void RegisterRewardComponents(engine::Registry& registry);

} // namespace game
