// Routines: frame-exact waits, start order, stopping and ending with their object.
#include <gtest/gtest.h>

#include "tests/engine/core/test_components.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

using Lines = std::vector<std::string>;

class RoutineTest : public EngineFixture {
  protected:
    Stepper* s = nullptr;
    void SetUp() override {
        MakeEngine(RegisterTestComponents);
        LoadInline(
            R"({"scene": "R", "root": [{"name": "A", "components": [{"type": "Stepper"}]}]})");
        Step(0.1f); // frame 1
        s = Get<Stepper>("A");
    }
};

TEST_F(RoutineTest, StartingRunsToTheFirstWaitAtOnce) {
    s->StartRoutine(s->WaitThenMark(0.3f));
    EXPECT_EQ(s->steps, (Lines{"begin@1"}));
}

TEST_F(RoutineTest, WaitsResumeInTheFirstFrameAtLeastThatFarOn) {
    struct Case {
        float wait, step;
        const char* after;
    };
    // Started in frame 1 (time 0.1). Resumes in the first frame whose time is >= begin + s.
    const Case cases[] = {
        {0.3f, 0.1f, "after@4"},  // exactly on a frame boundary: 0.4
        {0.25f, 0.1f, "after@4"}, // between frames: the next one
        {0.0f, 0.1f, "after@2"},  // never in the same frame
        {1.0f, 0.25f, "after@5"}, // 0.1 + 4 * 0.25 = 1.1
    };
    for (const Case& c : cases) {
        SetUp();
        s->StartRoutine(s->WaitThenMark(c.wait));
        for (int i = 0; i < 10; ++i) {
            Step(c.step);
        }
        EXPECT_EQ(s->steps, (Lines{"begin@1", c.after})) << "wait " << c.wait;
    }
}

TEST_F(RoutineTest, ScaledWaitsFollowTheTimeScaleAndRealtimeOnesDoNot) {
    engine->SetTimeScale(0.5f);
    s->StartRoutine(s->WaitThenMark(0.2f)); // needs 0.4 s of real time
    Step(0.1f, 3);
    EXPECT_EQ(s->steps.size(), 1u);
    Step(0.1f);
    EXPECT_EQ(s->steps.back(), "after@5");
    EXPECT_NEAR(engine->GetTime().time, 0.1f + 0.2f, 1e-5);
    EXPECT_NEAR(engine->GetTime().unscaledTime, 0.5f, 1e-5);
}

TEST_F(RoutineTest, HoursIntoAGameFramesAndWaitsStillStepExactly) {
    // Seconds as a float run out of fractions as the hours go by (1/32 s a step at 100 h);
    // the clock underneath counts microseconds in 64 bits on every target, so each frame's
    // step and every wait come out as they do in the first second.
    const float step = 1.0f / 60.0f; // 16667 us
    const float stepSeconds = static_cast<float>(16667 / 1e6);
    for (float hours : {0.0f, 1.0f, 10.0f, 100.0f, 1000.0f}) {
        SetUp();
        Step(hours * 3600.0f + 0.5f); // frame 2: one long jump
        const int64_t before = engine->GetTime().ticks;
        EXPECT_EQ(before, 100000 + static_cast<int64_t>(hours) * 3600000000 + 500000);
        s->StartRoutine(s->WaitThenMark(0.25f)); // 250000 us: 15 frames of 16667 us
        for (int i = 0; i < 20; ++i) {
            Step(step);
            EXPECT_EQ(engine->DeltaTime(), stepSeconds) << hours << " h, frame " << i;
            EXPECT_EQ(engine->GetTime().unscaledDeltaTime, stepSeconds) << hours << " h";
        }
        EXPECT_EQ(engine->GetTime().ticks - before, 20 * 16667) << hours << " h";
        EXPECT_EQ(engine->GetTime().unscaledTicks, engine->GetTime().ticks) << hours << " h";
        EXPECT_EQ(s->steps, (Lines{"begin@2", "after@17"})) << hours << " h";
    }
}

TEST_F(RoutineTest, DueRoutinesResumeInStartOrderAndEndOfFrameComesLast) {
    s->StartRoutine(s->Ticker("second"));
    s->StartRoutine(s->EndOfFrameMark());
    s->StartRoutine(s->Ticker("third"));
    s->steps.clear();
    Step(0.1f);
    Step(0.1f);
    EXPECT_EQ(s->steps, (Lines{"second@2", "third@2", "eof@2", "second@3", "third@3"}));
}

TEST_F(RoutineTest, StopByNameStopsOnlyThatNameAndStopAllStopsEverything) {
    s->StartRoutine(s->Ticker("a"), "A");
    s->StartRoutine(s->Ticker("b"), "B");
    s->StartRoutine(s->Ticker("a2"), "A");
    s->StopRoutine("A");
    s->steps.clear();
    Step(0.1f);
    EXPECT_EQ(s->steps, (Lines{"b@2"}));
    s->StopAllRoutines();
    Step(0.1f);
    EXPECT_EQ(s->steps, (Lines{"b@2"}));
    EXPECT_EQ(engine->RoutineCount(), 0u);
}

TEST_F(RoutineTest, RegisteredRoutinesStartByName) {
    auto h = s->StartRoutine("Blink");
    EXPECT_TRUE(s->IsRunning(h));
    Step(0.5f);
    EXPECT_EQ(s->steps, (Lines{"blink@1", "blink@2"}));
    s->StopRoutine("Blink");
    EXPECT_FALSE(s->IsRunning(h));
    LogCapture log;
    EXPECT_FALSE(s->StartRoutine("Missing"));
    EXPECT_TRUE(log.Contains("no routine 'Missing'"));
}

TEST_F(RoutineTest, RoutinesEndWhenTheirObjectIsDeactivatedOrDestroyed) {
    auto h = s->StartRoutine(s->Ticker("t"));
    Object* a = Find("A");
    a->SetActive(false);
    EXPECT_FALSE(s->IsRunning(h));
    a->SetActive(true);
    s->steps.clear();
    Step(0.1f);
    EXPECT_TRUE(s->steps.empty()) << "a deactivated routine does not come back";

    h = s->StartRoutine(s->Ticker("t"));
    engine->Destroy(Find("A"));
    EXPECT_FALSE(s->IsRunning(h));
    Step(0.1f);
    EXPECT_EQ(engine->RoutineCount(), 0u);
}

TEST_F(RoutineTest, InactiveObjectsCannotStartRoutines) {
    Find("A")->SetActive(false);
    LogCapture log;
    EXPECT_FALSE(s->StartRoutine(s->Ticker("t")));
    EXPECT_TRUE(log.Contains("inactive"));
    EXPECT_TRUE(s->steps.empty());
}

// A routine that stops itself (and others) in the middle of its step.
struct SelfStopper : Component {
    FLINCH_COMPONENT(SelfStopper, Component)
  public:
    int after = 0;
    Routine Run() {
        co_await NextFrame();
        StopAllRoutines();
        ++after; // runs on to the next wait, like the engines people know
        co_await NextFrame();
        ++after;
    }
};

TEST_F(RoutineTest, ARoutineCanStopItselfSafely) {
    auto* stopper = Find("A")->AddComponent<SelfStopper>();
    auto h = stopper->StartRoutine(stopper->Run());
    Step(0.1f, 3);
    EXPECT_EQ(stopper->after, 1);
    EXPECT_FALSE(stopper->IsRunning(h));
}

} // namespace
