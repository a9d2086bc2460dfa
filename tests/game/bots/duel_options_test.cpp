// The duel's command line: the numbers it takes are read the same on every build, 32-bit ARM
// and the page's module included (a seed's top, 4294967295, once did not fit the 32-bit
// `long` it was read into there, which turned down every seed).
#include "game/bots/duel_bot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::bots {
namespace {

struct NumberCase {
    const char* flag;
    const char* value;
    bool taken;
    long long read; // what the option then holds
};

class DuelNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DuelNumbers, AreTakenInTheirRangeOnlyOnEveryBuild) {
    const NumberCase& c = GetParam();
    std::vector<std::string> words = {"flinch", "--headless", "--duel-host", c.flag, c.value};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    DuelBotOptions o;
    std::string error;
    const bool ok = ParseDuelOptions(static_cast<int>(argv.size()), argv.data(), o, error);
    ASSERT_EQ(ok, c.taken) << c.flag << " " << c.value << ": " << error;
    if (!ok) {
        EXPECT_NE(error.find(c.flag), std::string::npos) << error;
    } else if (std::string(c.flag) == "--seed") {
        EXPECT_EQ(o.seed, static_cast<uint32_t>(c.read));
        EXPECT_TRUE(o.seedGiven);
    } else {
        EXPECT_EQ(o.hand, c.read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, DuelNumbers,
    ::testing::Values(NumberCase{"--seed", "1", true, 1}, NumberCase{"--seed", "72", true, 72},
                      NumberCase{"--seed", "4294967295", true, 4294967295LL},
                      NumberCase{"--seed", "4294967296", false, 0},
                      NumberCase{"--seed", "0", false, 0}, NumberCase{"--seed", "-1", false, 0},
                      NumberCase{"--seed", "99999999999999999999", false, 0},
                      NumberCase{"--seed", "7x", false, 0}, NumberCase{"--hand", "0", true, 0},
                      NumberCase{"--hand", "255", true, 255}, NumberCase{"--hand", "256", false, 0},
                      NumberCase{"--hand", "", false, 0}));

} // namespace
} // namespace game::bots
