// The command line every target shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/platform/runtime.hpp"

using namespace engine;

namespace {

bool Parse(std::vector<const char*> args, RunOptions& out, std::string& error) {
    args.insert(args.begin(), "flinch");
    return ParseRunOptions(static_cast<int>(args.size()), args.data(), out, error);
}

TEST(RunOptions, ReadsEveryFlag) {
    RunOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--scene", "Level", "--seconds", "2.5", "--seed", "42",
                       "--data-dir", "/tmp/x", "--screenshot", "a.png", "--tap", "1:540,960",
                       "--key", "0.5:Space", "--trace"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, "Level");
    EXPECT_FLOAT_EQ(o.seconds, 2.5f);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.dataDir, "/tmp/x");
    EXPECT_EQ(o.screenshot, "a.png");
    ASSERT_EQ(o.input.size(), 2u);
    EXPECT_FALSE(o.input[0].isKey);
    EXPECT_EQ(o.input[0].position, (Vec2{540, 960}));
    EXPECT_TRUE(o.input[1].isKey);
    EXPECT_EQ(o.input[1].key, "Space");
    EXPECT_TRUE(o.trace);
}

TEST(RunOptions, SeedsCoverAllThirtyTwoBits) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"0", 0u}, {"7", 7u}, {"2147483648", 2147483648u}, {"4294967295", 4294967295u}};
    for (const auto& [text, seed] : cases) {
        RunOptions o;
        std::string error;
        ASSERT_TRUE(Parse({"--seed", text}, o, error)) << text << ": " << error;
        EXPECT_EQ(o.seed, seed) << text;
        EXPECT_TRUE(o.seedGiven);
    }
}

TEST(RunOptions, RefusesBadInputWithAReason) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--seconds"}, "needs a value"},
        {{"--seconds", "soon"}, "--seconds"},
        {{"--seconds", "-1"}, "--seconds"},
        {{"--seed", "x"}, "--seed"},
        // Out of the 32 bits a seed has, whatever the width of long on the machine.
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "99999999999999999999"}, "--seed"},
        {{"--seed", "12 "}, "--seed"},
        {{"--tap", "1:540"}, "--tap needs T:X,Y"},
        {{"--tap", "540,960"}, "--tap needs T:"},
        {{"--key", "1:"}, "--key"},
        {{"--screenshot", "a.png"}, "needs --seconds"},
    };
    for (const Case& c : cases) {
        RunOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.args[0];
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

} // namespace
