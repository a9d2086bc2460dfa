// The host every headless run and the runtime assemble the engine with.
#include <gtest/gtest.h>

#include "engine/core/input.hpp"
#include "engine/platform/host.hpp"
#include "engine/settings/settings_store.hpp"

namespace engine {
namespace {

// Checks how a Host assembles an engine and drives it: when the reset hook runs, which settings
// store is used, how a queued tap turns into pointer state, and how long trace lines are kept.
// Each test makes hosts of its own, and time passes only through Step.
TEST(Host, ResetsTheGameStaticsBeforeItsEngineAndAfterIt) {
    int resets = 0;
    {
        // The inner block ends the host's life before the last check, so the reset made on
        // destruction is counted.
        HostOptions options;
        options.resetStatics = [&] { ++resets; };
        Host host(std::move(options));
        EXPECT_EQ(resets, 1) << "before the engine is made";
        host.Step(1.0f / 60);
        EXPECT_EQ(resets, 1) << "a frame resets nothing";
    }
    EXPECT_EQ(resets, 2) << "once more after the engine has gone";
}

TEST(Host, SavesIntoTheStoreItIsHandedElseIntoItsOwn) {
    MemorySettingsStore mine;
    HostOptions given;
    given.settings = &mine;
    Host withStore(std::move(given));
    EXPECT_EQ(&withStore.Settings(), &mine);
    // Null here means the host made no store of its own; the second host shows the other case.
    EXPECT_EQ(withStore.MemorySettings(), nullptr);
    EXPECT_EQ(withStore.GetEngine().Settings(), &mine);

    Host own(HostOptions{});
    ASSERT_NE(own.MemorySettings(), nullptr);
    EXPECT_EQ(&own.Settings(), own.MemorySettings());
    EXPECT_EQ(own.GetEngine().Settings(), own.MemorySettings());
}

TEST(Host, ATapGoesDownInTheNextFrameAndUpInTheFrameAfter) {
    Host host(HostOptions{});
    Input& input = host.GetEngine().GetInput();
    host.QueueTap({540, 960});
    host.Step(1.0f / 60);
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_EQ(input.PointersHeld(), 1);
    host.Step(1.0f / 60);
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    EXPECT_EQ(input.PointersHeld(), 0);
    // The release is an edge that lasts one frame: down in the first step, up in the second, gone
    // in the third.
    host.Step(1.0f / 60);
    EXPECT_FALSE(input.GetMouseButtonUp(0));
}

TEST(Host, KeepsTheTraceOfTheLastFrameOnlyWhileAsked) {
    Host host(HostOptions{});
    host.CollectFrameTrace(true);
    host.GetEngine().CreateObject("A");
    host.Step(1.0f / 60);
    std::vector<std::string> lines;
    // Set after the first step, so what that frame traced does not reach the list.
    host.trace = [&](float, std::string_view what) { lines.emplace_back(what); };
    host.Step(1.0f / 60);
    host.GetEngine().Trace("marked");
    EXPECT_EQ(lines, std::vector<std::string>{"marked"});
    host.Step(1.0f / 60);
    EXPECT_TRUE(host.FrameTrace().empty()) << "a frame's lines go with the next frame";
    host.CollectFrameTrace(false);
    // The callback refers to a list that is destroyed before the host, so it is taken away here.
    host.trace = nullptr;
    host.Step(1.0f / 60);
    EXPECT_FALSE(host.GetEngine().Tracing()) << "nobody listens: the engine traces nothing";
}

} // namespace
} // namespace engine
