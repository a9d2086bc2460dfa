// The runtime's loop on the wall clock, with a backend that says how fast its display goes
// and whether it can be seen: no frame sooner than the display shows one, and a loop that
// nobody can see waits for events between frames.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/headless/headless_backend.hpp"
#include "engine/platform/runtime.hpp"

namespace engine {
namespace {

class PacedBackend : public HeadlessBackend {
  public:
    float least = 0;
    bool asleep = false;
    int waits = 0;
    std::vector<std::chrono::steady_clock::time_point> presents;
    void Present(const DrawList& frame) override {
        presents.push_back(std::chrono::steady_clock::now());
        HeadlessBackend::Present(frame);
    }
    float MinFrameSeconds() const override { return least; }
    bool Asleep() const override { return asleep; }
    void WaitForEvents(float seconds) override {
        ++waits;
        EXPECT_GT(seconds, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // an event came
    }
};

class RunLoopTest : public ::testing::Test {
  protected:
    std::filesystem::path data;
    void SetUp() override {
        char pattern[] = "/tmp/flinch-run-loop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        data = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(data); }

    // A run of the sample scene for `seconds` of wall-clock time (realtime), or of game time
    // stepped 1/60 s a frame (scripted).
    int Run(PacedBackend& backend, float seconds, bool realtime = true) {
        RunOptions options;
        options.headless = true;
        options.seconds = seconds;
        options.dataDir = data.string();
        GameEntry game;
        game.firstScene = "Sample";
        game.scenesDir = FLINCH_SCENES_DIR;
        Runtime runtime(options, game);
        return runtime.Run(backend, realtime);
    }
};

TEST_F(RunLoopTest, NoFrameStartsSoonerThanTheDisplayShowsOne) {
    // A display of 50 a second whose presents do not wait: 0.3 s hold 15 frames after the
    // first, and one more where the clock's whole microseconds leave the sum a hair short.
    // Unpaced, this loop drew one every 2 ms or so (about 150).
    PacedBackend backend;
    backend.least = 0.02f;
    ASSERT_EQ(Run(backend, 0.3f), 0);
    EXPECT_LE(backend.Presented(), 17);
    EXPECT_GE(backend.Presented(), 5);
    // However the work of each frame varies, on average frames stand a display frame apart.
    ASSERT_GE(backend.presents.size(), 2u);
    const std::chrono::duration<double> span = backend.presents.back() - backend.presents.front();
    EXPECT_GE(span.count() / static_cast<double>(backend.presents.size() - 1), 0.02 * 0.95);
    EXPECT_EQ(backend.waits, 0) << "a window that can be seen does not wait for events";
}

TEST_F(RunLoopTest, AScriptedRunInAWindowIsPacedByTheDisplayToo) {
    // Scripted time steps 1/60 s a frame whatever the clock says; on a display of 50 a second
    // whose presents do not wait (or whose unchanged frames are not presented at all), the
    // 0.3 s of game time still take a display frame each. Unpaced they took a few
    // milliseconds in all.
    PacedBackend backend;
    backend.least = 0.02f;
    ASSERT_EQ(Run(backend, 0.3f, false), 0);
    ASSERT_GE(backend.presents.size(), 10u);
    const std::chrono::duration<double> span = backend.presents.back() - backend.presents.front();
    EXPECT_GE(span.count() / static_cast<double>(backend.presents.size() - 1), 0.02 * 0.95);
    EXPECT_EQ(backend.waits, 0);
}

TEST_F(RunLoopTest, AWindowThatCannotBeSeenWaitsForEventsBeforeEachFrame) {
    PacedBackend backend;
    backend.asleep = true;
    ASSERT_EQ(Run(backend, 0.2f), 0);
    EXPECT_GE(backend.Presented(), 1);
    EXPECT_EQ(backend.waits, backend.Presented());
}

} // namespace
} // namespace engine
