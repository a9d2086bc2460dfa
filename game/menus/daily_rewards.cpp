/*
 * Decides whether a daily reward is due, shows the reward panel, pays the reward and records it.
 * DailyRewardSchedule compares the clock's date with the stored one, then writes the level to the
 * settings before it switches the panel on, because DailyRewards reads the level from there as it
 * wakes. Collecting credits the wallet at once and starts a count that animates the number.
 * RewardTaken has to follow the collecting: it checks that the panel's reward is completed, and
 * only then stores the date and level that the next decision rests on.
 */
#include "game/menus/daily_rewards.hpp"

#include <charconv>
#include <cmath>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/backend.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/state/wallet.hpp"

namespace game {

namespace {

constexpr const char* LevelRewardKey = "LevelReward";
constexpr const char* TimeQuitKey = "VremeQuit";
constexpr const char* CoinTextPath =
    "DailyReward/AnimationHolder/Body/CoinsHolder/AnimationHolder/Text";
constexpr const char* PanelPath = "DailyReward";
constexpr const char* DepartingState = "DailyRewardDeparting";
// The panel's own send-off for the sixth reward; its last event calls HideAfterSixtDay.
constexpr const char* SixthRewardState = "SixthRewardTaken";
constexpr float CountStepWait = 0.07f;
constexpr float BeforeDepartureWait = 0.2f;
constexpr int CountSteps = 10;
constexpr const char* CollectButtonPath = "AnimationHolder/Body/CollectButton";
constexpr const char* CollectedText = "COLLECTED";

// Looked up on each use instead of being kept, since the callers may run long after the panel was
// opened; they skip the animation on null.
engine::Animator* PanelAnimator(engine::Engine& engine, const char* what) {
    engine::Object* panel = engine.Find(PanelPath);
    engine::Animator* animator = panel ? panel->GetComponent<engine::Animator>() : nullptr;
    if (!animator) {
        engine::Log(std::string("DailyRewards: no Animator at '") + PanelPath + "' for " + what);
    }
    return animator;
}

// The whole text must be a number: "12a", "+5" and "" fail, "-5" passes. After a failure `out` may
// still have changed, as "12a" leaves 12 in it, so callers must not use it then.
bool ParseInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

} // namespace

// Clock --------------------------------------------------------------------------------------

std::function<std::string()>& LocalClock::Source() {
    // A static inside the function is built on first use, so a clock can be installed at any point
    // of start-up.
    static std::function<std::string()> source;
    return source;
}

void LocalClock::InstallDeviceClock() {
    Source() = [] { return engine::LocalDateTimeText(); };
}

std::string LocalClock::Now() {
    // Device time is the fallback, so StampTime has a text to store even with no clock installed.
    // Code that needs a real calendar has to ask Installed() itself, as Decide does.
    return Installed() ? Source()() : engine::LocalDateTimeText();
}

// Panel --------------------------------------------------------------------------------------

void DailyRewards::Awake() {
    engine::Object* text = GetEngine().Find(CoinTextPath);
    // Switched on at run time, the panel hears Awake before its children count as active, so
    // the whole-scene look-up cannot see them yet; the same path below the panel can.
    const std::string panelPrefix = std::string(PanelPath) + "/";
    if (!text && GetObject()->Name() == PanelPath) {
        text = GetObject()->Find(std::string(CoinTextPath).substr(panelPrefix.size()));
    }
    moneyText = engine::Ref<engine::Text>(text ? text->GetComponent<engine::Text>() : nullptr);
    if (engine::Text* t = moneyText.Get()) {
        // The count starts from this 0, so the panel ends on the amount just won and not on the
        // wallet's balance.
        t->SetText("0");
    } else {
        engine::Log(std::string("DailyRewards: the scene has no coin Text at '") + CoinTextPath +
                    "'");
    }
    engine::SettingsStore* store = GetEngine().Settings();
    LevelReward = store && store->HasKey(LevelRewardKey) ? store->GetInt(LevelRewardKey) : 0;
}

void DailyRewards::StampTime() {
    timeQuitString = LocalClock::Now();
    if (engine::SettingsStore* store = GetEngine().Settings()) {
        // Saved at once, because an application that is paused may be ended without another chance
        // to write.
        store->SetString(TimeQuitKey, timeQuitString);
        store->Save();
    }
}

void DailyRewards::OnApplicationPause(bool paused) {
    if (paused) {
        StampTime();
    }
}

void DailyRewards::OnApplicationQuit() {
    StampTime();
}

void DailyRewards::Collect() {
    // Levels 1 to 5 take the plain path; level 6 has its own, with a different way of leaving.
    if (LevelReward > 5) {
        TakeSixthReward();
    } else {
        TakeReward();
    }
}

void DailyRewards::TakeReward() {
    if (rewardCompleted) {
        return;
    }
    if (LevelReward != 6) {
        if (LevelReward >= 0 && LevelReward < static_cast<int>(DailyRewardAmount.size())) {
            // Amounts are indexed by the level itself, so day 1 reads entry 1; entry 0 answers to
            // level 0, which Awake uses when no level is stored.
            const int amount = DailyRewardAmount[static_cast<size_t>(LevelReward)];
            // Paid before the count starts, so leaving the panel halfway through cuts short the
            // animation and not the payment.
            Pay(amount, "the reward of day " + std::to_string(LevelReward));
            departAfterCount = true;
            StartRoutine("moneyCounter", engine::Value(amount));
        } else {
            engine::Log("DailyRewards: reward level " + std::to_string(LevelReward) +
                        " has no amount; the reward is only marked taken");
        }
    }
    // Set even when nothing was paid, so further presses do nothing and RewardTaken can record the
    // day.
    rewardCompleted = true;
    DisableCollect();
}

void DailyRewards::TakeSixthReward() {
    if (rewardCompleted) {
        return;
    }
    rewardCompleted = true;
    // The bonus of the sixth day is paid like any other day's; the panel then leaves with
    // its own send-off instead of the count's departure.
    const int amount = DailyRewardAmount[SixthRewardLevel];
    Pay(amount, "the bonus of day 6");
    departAfterCount = false;
    StartRoutine("moneyCounter", engine::Value(amount));
    DisableCollect();
}

void DailyRewards::Pay(int amount, const std::string& why) {
    // An amount of zero or less leaves the wallet alone and writes no trace line.
    if (amount > 0) {
        const int balance = Wallet::Add(GetEngine().Settings(), amount, why);
        if (GetEngine().Tracing()) {
            GetEngine().Trace(Wallet::TraceLine(amount, balance, why));
        }
    }
}

// Repeated presses are already stopped by rewardCompleted; this makes the button show it. Each
// part is optional, so a panel without a label or key hint still gets the rest.
void DailyRewards::DisableCollect() {
    engine::Object* button = GetObject()->Find(CollectButtonPath);
    if (!button) {
        return; // a panel without the usual button
    }
    if (auto* b = button->GetComponent<engine::Button>()) {
        b->interactable = false;
    }
    if (engine::Object* label = button->Find("Text")) {
        if (auto* text = label->GetComponent<engine::Text>()) {
            text->SetText(CollectedText);
        }
    }
    if (engine::Object* hint = button->Find("KeyHint")) {
        hint->SetActive(false);
    }
}

// Counts the shown number up in tenths of the amount. 100 takes ten steps of 10, about 0.7 s. 25
// gives a step of 2: twelve steps reach 24, the next would be 26 and is cut to 25. An amount below
// ten gives a step of 0 and lands on the sum in one go; without that case the loop would not end.
engine::Routine DailyRewards::moneyCounter(int kolicina) {
    engine::Text* text = moneyText.Get();
    int current = 0;
    if (text && !ParseInt(text->GetText(), current)) {
        engine::Log("DailyRewards: the coin text '" + text->GetText() +
                    "' is not a number; counting from 0");
        // Needed because a failed parse can leave the leading digits in `current`.
        current = 0;
    }
    const int suma = current + kolicina;
    const int korak = kolicina / CountSteps;
    while (current != suma) {
        // Amounts that are not a multiple of ten would step past the sum: the last step
        // lands on it instead.
        int next = current + korak;
        if (korak == 0 || (korak > 0 && next > suma) || (korak < 0 && next < suma)) {
            next = suma;
        }
        current = next;
        // The text is asked for again at each step, since it may be gone after a wait; the count
        // then runs on unseen and the departure still follows.
        if (engine::Text* t = moneyText.Get()) {
            t->SetText(std::to_string(current));
        }
        co_await engine::Wait(CountStepWait);
    }
    StampTime();
    if (!departAfterCount) {
        co_return; // the sixth reward's panel leaves with its own animation
    }
    co_await engine::Wait(BeforeDepartureWait);
    if (engine::Animator* animator = PanelAnimator(GetEngine(), "its departure")) {
        animator->Play(DepartingState, -1, -INFINITY);
    }
}

// Plays the departure that the count left out for the sixth reward; the panel stays up until this
// is called.
void DailyRewards::HideAfterSixtDay() {
    if (engine::Animator* animator = PanelAnimator(GetEngine(), "its departure")) {
        animator->Play(DepartingState, -1, -INFINITY);
    }
}

void DailyRewards::SetActiveDay(int dayNumber) {
    const std::string path = "Day" + std::to_string(dayNumber) + "/Image";
    engine::Object* day = GetEngine().Find(path);
    engine::Image* image = day ? day->GetComponent<engine::Image>() : nullptr;
    if (!image) {
        engine::Log("DailyRewards: the scene has no day Image at '" + path + "'");
        return;
    }
    image->color = {1, 1, 1, 1};
}

// Schedule -----------------------------------------------------------------------------------

bool DailyRewardSchedule::DayNumber(const std::string& isoDate, long& out) {
    // Turns a date written as YYYY-MM-DD into a day count in which 1970-01-01 is 0, so that
    // neighbouring dates differ by one across months and years. `out` is written only on success.
    if (isoDate.size() != 10 || isoDate[4] != '-' || isoDate[7] != '-') {
        return false;
    }
    int y = 0, m = 0, d = 0;
    if (!ParseInt(isoDate.substr(0, 4), y) || !ParseInt(isoDate.substr(5, 2), m) ||
        !ParseInt(isoDate.substr(8, 2), d)) {
        return false;
    }
    static constexpr int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // ParseInt lets a minus sign through, hence the lower bounds. The month test must come before
    // the day test, which uses the month as an index.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > monthDays[m - 1] + (m == 2 && leap ? 1 : 0)) {
        return false;
    }
    // Days from the civil calendar (March-based years make the leap day the year's last).
    const long yy = y - (m <= 2 ? 1 : 0);
    const long era = yy / 400;
    const long yoe = yy - era * 400;
    // March counts as month 0, so January and February belong to the year before. 2024-02-29 has
    // yoe 23 and doy 337 + 28 = 365, which gives 19782; 2024-03-01 has yoe 24 and doy 0, which
    // gives 19783.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    out = era * 146097 + doe - 719468;
    return true;
}

// With level 3 taken on 2024-05-10, the 11th gives level 4, the 12th or later gives level 1, and
// the 10th or earlier gives nothing. The day after level 6 starts again at 1, and so does a last
// date that cannot be read.
DailyRewardSchedule::Due DailyRewardSchedule::DueOn(const std::string& today,
                                                    const std::string& lastDate, int lastLevel) {
    long now = 0, last = 0;
    if (!DayNumber(today, now)) {
        return {};
    }
    if (!DayNumber(lastDate, last)) {
        return {true, 1};
    }
    if (now <= last) {
        return {}; // taken today, or the clock went back: nothing until that day has passed
    }
    if (now == last + 1 && lastLevel >= 1 && lastLevel < SixthRewardLevel) {
        return {true, lastLevel + 1};
    }
    return {true, 1};
}

const DailyRewardSchedule::Due& DailyRewardSchedule::Decide() {
    if (decided) {
        return today;
    }
    // Set before the early returns, so a failed decision is not tried again and midnight passing
    // while the menu is open does not change the answer.
    decided = true;
    if (!LocalClock::Installed()) {
        return today; // no calendar on this platform: no daily reward
    }
    engine::SettingsStore* store = GetEngine().Settings();
    if (!store) {
        engine::Log("DailyRewardSchedule: the engine has no settings store; no daily reward");
        return today;
    }
    todayDate = LocalClock::Now().substr(0, 10);
    const std::string lastDate = store->GetString(LastRewardDateKey);
    long lastDay = 0;
    // A missing date is normal before the first reward and is not logged; DueOn gives level 1 for
    // it just as for a broken one.
    if (!lastDate.empty() && !DayNumber(lastDate, lastDay)) {
        engine::Log("DailyRewardSchedule: the stored reward date '" + lastDate +
                    "' is not a date; starting the week again");
    }
    long todayDay = 0;
    if (!DayNumber(todayDate, todayDay)) {
        engine::Log("DailyRewardSchedule: the clock's date '" + todayDate +
                    "' is not a date; no daily reward");
        return today;
    }
    today = DueOn(todayDate, lastDate, store->GetInt(LastRewardLevelKey));
    return today;
}

void DailyRewardSchedule::Start() {
    Decide();
    if (!today.due) {
        return;
    }
    // Needs no null test: a reward is due only if Decide got past its own test of the store.
    engine::SettingsStore* store = GetEngine().Settings();
    store->SetInt(LevelRewardKey, today.level);
    store->Save();
    if (!panel) {
        engine::Log("DailyRewardSchedule at '" + GetObject()->Path() +
                    "': panel is not set; set it to the daily reward panel");
        return;
    }
    panel->SetActive(true);
    ShowDays();
    if (auto* animator = panel->GetComponent<engine::Animator>()) {
        animator->Play("ArriveDay" + std::to_string(today.level));
    }
}

// Runs when the panel opens and again after the reward is taken. With level 3 due, days 1 and 2
// show as collected and day 3 as today; once taken, day 3 joins the collected ones.
void DailyRewardSchedule::ShowDays() {
    for (int day = 1; day <= SixthRewardLevel; ++day) {
        const std::string path = "AnimationHolder/Body/Days/Day" + std::to_string(day);
        engine::Object* card = panel->Find(path);
        if (!card) {
            engine::Log("DailyRewardSchedule: the panel has no '" + path + "'");
            continue;
        }
        const bool collected = day < today.level || (day == today.level && taken);
        const bool isToday = day == today.level && !taken;
        if (engine::Object* check = card->Find("Check")) {
            check->SetActive(collected);
        }
        if (auto* image = card->GetComponent<engine::Image>()) {
            // The card's own colour is kept on the first pass only; a later pass would pick up the
            // highlight painted here instead.
            if (!cardColours[static_cast<size_t>(day - 1)].has_value()) {
                cardColours[static_cast<size_t>(day - 1)] = image->color;
            }
            const engine::Color own = *cardColours[static_cast<size_t>(day - 1)];
            image->color = collected ? engine::Color{0.87f, 0.96f, 0.9f, 1}
                           : isToday ? engine::Color{1.0f, 0.86f, 0.45f, 1}
                                     : own;
        }
        if (engine::Object* label = card->Find("Label")) {
            if (auto* text = label->GetComponent<engine::Text>()) {
                text->SetText(isToday ? "TODAY" : "Day " + std::to_string(day));
            }
        }
    }
}

void DailyRewardSchedule::RewardTaken() {
    if (taken || !today.due || !panel) {
        return;
    }
    auto* rewards = panel->GetComponent<DailyRewards>();
    // This is why the order matters: called ahead of the collecting, it returns here and the day
    // is not recorded.
    if (!rewards || !rewards->RewardCompleted()) {
        return;
    }
    // Must be set before ShowDays, which reads it to move today's card to collected.
    taken = true;
    ShowDays();
    if (engine::SettingsStore* store = GetEngine().Settings()) {
        // Stores the date the reward was offered on, not the time of the press. A reward offered
        // on the 10th and taken just after midnight counts for the 10th, so the next level can
        // still be due on the 11th.
        store->SetString(LastRewardDateKey, todayDate);
        store->SetInt(LastRewardLevelKey, today.level);
        store->Save();
    }
    if (today.level >= SixthRewardLevel) {
        if (auto* animator = panel->GetComponent<engine::Animator>()) {
            animator->Play(SixthRewardState);
        }
    }
}

void RegisterRewardComponents(engine::Registry& registry) {
    // The count is started by name, so the routine's name here must match the one passed to
    // StartRoutine.
    registry.Register<DailyRewards>("DailyRewards")
        .Op("Collect", &DailyRewards::Collect)
        .Op("TakeReward", &DailyRewards::TakeReward)
        .Op("TakeSixthReward", &DailyRewards::TakeSixthReward)
        .Op("HideAfterSixtDay", &DailyRewards::HideAfterSixtDay)
        .Op("SetActiveDay", &DailyRewards::SetActiveDay)
        .Routine("moneyCounter", &DailyRewards::moneyCounter);
    registry.Register<DailyRewardSchedule>("DailyRewardSchedule")
        .Field("panel", &DailyRewardSchedule::panel)
        .Op("RewardTaken", &DailyRewardSchedule::RewardTaken);
}

} // namespace game
