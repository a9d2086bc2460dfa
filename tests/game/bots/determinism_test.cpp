// The same seed, the same taps and the same frame step give the same match, line for line:
// every traced event (scene loads, animation states, sound cues, presses) with its time, at
// every strength of the computer. Two runs in one process must agree, which also shows that
// nothing of one match leaks into the next; another seed must give another match.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "game/bots/bot_match.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"

namespace game::testing {
namespace {

using bots::BotMatchOptions;
using bots::HeadlessGame;

void Append(std::string& log, float t, std::string_view what) {
    char time[32];
    std::snprintf(time, sizeof time, "%.6f ", static_cast<double>(t));
    log += time;
    log += what;
    log += '\n';
}

// The event log of one bot match on a fresh game.
std::string BotMatchLog(const BotMatchOptions& o, bots::BotMatchResult* out = nullptr) {
    std::string log;
    HeadlessGame game(o.seed);
    game.trace = [&](float t, std::string_view what) { Append(log, t, what); };
    bots::BotMatchResult r = bots::PlayBotMatch(game, o);
    EXPECT_EQ(r.failure, "") << bots::Describe(o);
    EXPECT_TRUE(r.finished) << bots::Describe(o);
    if (out) {
        *out = r;
    }
    return log;
}

// The first line where two logs differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    const size_t line = a.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t from = line == std::string::npos ? 0 : line + 1;
    return "first run: '" + a.substr(from, a.find('\n', from) - from) + "', second run: '" +
           b.substr(from, b.find('\n', from) - from) + "'";
}

struct Case {
    const char* name;
    int players;
    float step;
    bool jitter;
    int computerStrength = -1; // as stored before the match; -1: nothing stored (Random)
    float reactionMin = -1, reactionMax = -1;
};
const Case Cases[] = {
    {"OnePlayer60", 1, 1.0f / 60.0f, false},
    {"TwoPlayers30", 2, 1.0f / 30.0f, false},
    {"TwoPlayersJittered", 2, 1.0f / 60.0f, true},
    {"OnePlayerEasy", 1, 1.0f / 60.0f, false, 1, 0.2f, 0.35f},
    {"OnePlayerNormalJittered", 1, 1.0f / 60.0f, true, 2, 0.15f, 0.2f},
    {"OnePlayerHard30", 1, 1.0f / 30.0f, false, 3, 0.2f, 0.35f},
    {"OnePlayerRandom", 1, 1.0f / 60.0f, false, 0},
};

BotMatchOptions OptionsFor(const Case& c, uint32_t seed) {
    BotMatchOptions o;
    o.seed = seed;
    o.players = c.players;
    o.step = c.step;
    o.jitter = c.jitter;
    o.computerStrength = c.computerStrength;
    o.reactionMin = c.reactionMin;
    o.reactionMax = c.reactionMax;
    return o;
}

TEST(Determinism, SameSeedSameBotMatchDifferentSeedAnother) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        BotMatchOptions o = OptionsFor(c, 11);
        const std::string first = BotMatchLog(o);
        const std::string second = BotMatchLog(o);
        EXPECT_GT(first.size(), 1000u) << "the match traced almost nothing";
        EXPECT_TRUE(first == second) << FirstDifference(first, second);
        o.seed = 12;
        EXPECT_NE(first, BotMatchLog(o));
    }
}

// Bot runs may skip building draw lists: nothing in a match may depend on them, so the match
// plays out the same to the last trace line, and the frame really is left empty.
TEST(Determinism, AMatchWithoutAPicturePlaysTheSame) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        BotMatchOptions o = OptionsFor(c, 21);
        const std::string drawn = BotMatchLog(o);
        o.picture = false;
        std::string log;
        HeadlessGame game(o.seed);
        game.trace = [&](float t, std::string_view what) { Append(log, t, what); };
        const bots::BotMatchResult r = bots::PlayBotMatch(game, o);
        EXPECT_TRUE(r.finished && r.failure.empty()) << bots::Describe(o) << " " << r.failure;
        EXPECT_TRUE(game.GetEngine().Frame().cmds.empty()) << "a draw list was built";
        EXPECT_TRUE(drawn == log) << FirstDifference(drawn, log);
    }
}

// A fixed script of taps on player 1's half against the computer: the computer's draws come
// from the engine's seeded source, so the seed alone decides how the match goes.
std::string ScriptedLog(uint32_t seed, int computerStrength = -1) {
    std::string log;
    HeadlessGame game(seed);
    BotMatchOptions o;
    o.seed = seed;
    o.players = 1;
    o.computerStrength = computerStrength;
    o.hand1 = 0;
    o.hand2 = 1;
    std::string error;
    GameplayManager* manager = bots::EnterMatch(game, o, error);
    EXPECT_NE(manager, nullptr) << error;
    if (!manager) {
        return log;
    }
    engine::Vec2 half;
    EXPECT_TRUE(game.CentreOf("ClickableAreaPlayer1", half));
    game.trace = [&](float t, std::string_view what) { Append(log, t, what); };
    const float start = game.GetEngine().Now();
    // Taps 0.3 s, then 0.7 s, then 1.1 s ... apart, for 40 s of game time.
    float next = start + 0.3f;
    float gap = 0.3f;
    while (game.GetEngine().Now() - start < 40) {
        if (game.GetEngine().Now() >= next) {
            game.QueueTap(half);
            gap = gap >= 2.5f ? 0.3f : gap + 0.4f;
            next += gap;
        }
        game.Step(1.0f / 60.0f);
    }
    return log;
}

TEST(Determinism, SameSeedSameScriptedTapsSameLog) {
    // Nothing stored (Random), then each strength as chosen.
    for (int strength : {-1, 1, 2, 3}) {
        SCOPED_TRACE(strength);
        const std::string first = ScriptedLog(5, strength);
        const std::string second = ScriptedLog(5, strength);
        EXPECT_GT(first.size(), 1000u) << "the match traced almost nothing";
        EXPECT_TRUE(first == second) << FirstDifference(first, second);
        EXPECT_NE(first, ScriptedLog(6, strength));
    }
}

// One game, many matches: each goes back into "Level" through the rematch button, in either
// mode, and ends at its game-over pop-up.
TEST(Determinism, MatchesInARowOnOneGame) {
    HeadlessGame game(3);
    const int modes[] = {1, 2, 1};
    uint64_t lastManager = 0;
    for (int i = 0; i < 3; ++i) {
        BotMatchOptions o;
        o.seed = 20 + static_cast<uint32_t>(i);
        o.players = modes[i];
        const bots::BotMatchResult r = bots::PlayBotMatch(game, o);
        EXPECT_EQ(r.failure, "") << "match " << i;
        EXPECT_TRUE(r.finished) << "match " << i;
        EXPECT_EQ(r.aiDifficulty >= 0, o.players == 1) << "match " << i;
        GameplayManager* m = GameplayManager::gameplayManager.Get();
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m->GetObject()->Id(), lastManager) << "match " << i << " reused the old match";
        lastManager = m->GetObject()->Id();
    }
    EXPECT_EQ(game.matchesPlayed, 3);
}

} // namespace
} // namespace game::testing
