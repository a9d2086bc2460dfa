// The game's own command-line flags as the runtime hands them over: --hands and --players
// read into the launch options, or refused with the usage line. A hand index must name one of
// the hands the opening scene lists.
#include <string>
#include <vector>

#include "game/menus/daily_rewards.hpp"
#include "tests/game/game_fixture.hpp"

namespace game::testing {
namespace {

class LaunchFlagsTest : public GameFixture {
  protected:
    void TearDown() override {
        LocalClock::Source() = {}; // the start installs the device clock
        GameFixture::TearDown();
    }

    // The command line through the runtime's parser and the game's start, as `flinch` does it.
    bool Start(std::vector<const char*> args, std::string& error) {
        args.insert(args.begin(), "flinch");
        engine::RunOptions options;
        const engine::GameEntry entry = Entry();
        if (!engine::ParseRunOptions(static_cast<int>(args.size()), args.data(), options, error,
                                     entry.flags)) {
            return false;
        }
        std::string first = entry.firstScene;
        return entry.onStart(*engine, options, first, error);
    }
};

TEST_F(LaunchFlagsTest, HandsAreTwoIndicesThatFitAnInt) {
    struct Case {
        const char* hands;
        bool accepted;
        int hand1, hand2;
    };
    // The same answer on every machine: an index too large for an int is refused, never
    // clamped or wrapped into some other hand.
    const Case cases[] = {
        {"0,3", true, 0, 3},
        {"11,2", true, 11, 2},
        // A whole number that names no hand of the scenes' twelve is refused too.
        {"0,99", false, 0, 0},
        {"12,0", false, 0, 0},
        {"2147483647,0", false, 0, 0},
        {"4294967297,0", false, 0, 0},
        {"0,2147483648", false, 0, 0},
        {"99999999999999999999,1", false, 0, 0},
        {"-1,2", false, 0, 0},
        {"1,", false, 0, 0},
        {",1", false, 0, 0},
        {"1,2,3", false, 0, 0},
        {"one,two", false, 0, 0},
    };
    MakeEngine();
    for (const Case& c : cases) {
        std::string error;
        const bool accepted = Start({"--headless", "--hands", c.hands}, error);
        EXPECT_EQ(accepted, c.accepted) << c.hands << ": " << error;
        if (c.accepted) {
            EXPECT_EQ(LaunchOptions::Get().player1Hand, c.hand1) << c.hands;
            EXPECT_EQ(LaunchOptions::Get().player2Hand, c.hand2) << c.hands;
        } else {
            EXPECT_NE(error.find("--hands needs two hand indices"), std::string::npos) << error;
        }
    }
}

TEST_F(LaunchFlagsTest, PlayersAreOneOrTwo) {
    MakeEngine();
    for (const char* players : {"1", "2"}) {
        std::string error;
        ASSERT_TRUE(Start({"--players", players}, error)) << error;
        EXPECT_EQ(LaunchOptions::Get().players, players[0] - '0');
    }
    for (const char* players : {"0", "3", "", "two"}) {
        std::string error;
        EXPECT_FALSE(Start({"--players", players}, error)) << players;
        EXPECT_EQ(error, "--players needs 1 or 2") << players;
    }
}

} // namespace
} // namespace game::testing
