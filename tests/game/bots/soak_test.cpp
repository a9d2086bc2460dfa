// Soak runs: whole matches played by bots on the shipped game, headless, with every match
// rule checked after every frame (game/bots/match_invariants.hpp lists them).
//
// The default run plays a bounded table: a few seeds for every frame step (1/30, 1/60,
// 1/144 s and a jittered 1/60 s) and both modes. For a longer run set FLINCH_SOAK_MATCHES=N:
// N matches in all, spread over the same steps and modes with seeds counting up from 1, e.g.
//   FLINCH_SOAK_MATCHES=2000 ./build/release/tests/game_tests --gtest_filter='Soak/*'
// A failure names the seed and the options; BotMatchOptions with those values replays it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "game/bots/bot_match.hpp"

namespace game::bots {
// Test names and failures show the options as a replay line.
void PrintTo(const BotMatchOptions& o, std::ostream* os) {
    *os << Describe(o);
}
} // namespace game::bots

namespace game::testing {
namespace {

using bots::BotMatchOptions;
using bots::BotMatchResult;

struct StepKind {
    const char* name;
    float step;
    bool jitter;
};
constexpr StepKind Steps[] = {
    {"Step30", 1.0f / 30.0f, false},
    {"Step60", 1.0f / 60.0f, false},
    {"Step144", 1.0f / 144.0f, false},
    {"Jitter60", 1.0f / 60.0f, true},
};
constexpr int DefaultSeedsPerCase = 2;

std::vector<BotMatchOptions> SoakTable() {
    int total = static_cast<int>(std::size(Steps)) * 2 * DefaultSeedsPerCase;
    if (const char* env = std::getenv("FLINCH_SOAK_MATCHES")) {
        char* end = nullptr;
        long n = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && n > 0 && n <= 1000000) {
            total = static_cast<int>(n);
        } else {
            ADD_FAILURE() << "FLINCH_SOAK_MATCHES='" << env
                          << "' is not a match count from 1 to 1000000; playing the default table";
        }
    }
    std::vector<BotMatchOptions> table;
    for (int i = 0; i < total; ++i) {
        const int kinds = static_cast<int>(std::size(Steps)) * 2;
        const StepKind& kind = Steps[(i % kinds) / 2];
        BotMatchOptions o;
        o.seed = static_cast<uint32_t>(1 + i / kinds);
        o.players = 1 + i % 2;
        o.step = kind.step;
        o.jitter = kind.jitter;
        table.push_back(o);
    }
    return table;
}

class Soak : public ::testing::TestWithParam<BotMatchOptions> {};

TEST_P(Soak, MatchEndsWithEveryRuleKept) {
    const BotMatchOptions& o = GetParam();
    const BotMatchResult r = bots::PlayBotMatch(o);
    EXPECT_EQ(r.failure, "") << "replay: " << bots::Describe(o);
    EXPECT_TRUE(r.finished) << "replay: " << bots::Describe(o) << " (ran " << r.gameSeconds
                            << " s of game time)";
    if (r.finished) {
        EXPECT_TRUE(r.winner == 1 || r.winner == 2);
        const int winning = r.winner == 1 ? r.score1 : r.score2;
        const int losing = r.winner == 1 ? r.score2 : r.score1;
        EXPECT_GT(winning, 9) << bots::Describe(o);
        EXPECT_LE(winning, 11) << bots::Describe(o);
        EXPECT_LE(losing, 9) << bots::Describe(o);
    }
    EXPECT_EQ(r.aiDifficulty >= 0, o.players == 1) << bots::Describe(o);
    std::printf("[ soak ] %s: winner %d, %d-%d, %.1f s, %ld frames%s\n", bots::Describe(o).c_str(),
                r.winner, r.score1, r.score2, r.gameSeconds, r.frames,
                o.players == 1 ? (", computer difficulty " + std::to_string(r.aiDifficulty)).c_str()
                               : "");
}

std::string CaseName(const ::testing::TestParamInfo<BotMatchOptions>& info) {
    const BotMatchOptions& o = info.param;
    std::string step = "Step";
    for (const StepKind& k : Steps) {
        if (k.step == o.step && k.jitter == o.jitter) {
            step = k.name;
        }
    }
    return "Seed" + std::to_string(o.seed) + "_" + step + "_" + std::to_string(o.players) + "P";
}

INSTANTIATE_TEST_SUITE_P(Soak, Soak, ::testing::ValuesIn(SoakTable()), CaseName);

} // namespace
} // namespace game::testing
