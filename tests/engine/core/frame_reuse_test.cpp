// What the engine keeps from one frame to the next so that a steady frame makes nothing anew
// (the list of active components, the children the draw visits, the states of ended routines,
// listener lists, the animators' history) must never show a stale picture: a change a hook
// makes is seen by the next phase of the same frame, the handle of an ended routine never
// reaches the routine that took over its state, and a listener that changes its event while
// it is being invoked does not disturb that call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/anim_components.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/draw_context.hpp"
#include "engine/scene/event.hpp"
#include "engine/scene/scene_loader.hpp"
#include "tests/engine/core/test_components.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

// Takes part in the animation phase and in drawing, noting the frame of each.
struct PhaseProbe : Component {
    FLINCH_COMPONENT(PhaseProbe, Component)
  public:
    std::vector<int> lateFrames, drawFrames;
    uint32_t LatePhases() const override { return LateAnimation; }
    void LateStep(LatePhase) override { lateFrames.push_back(GetEngine().GetTime().frameCount); }
    bool Draws() const override { return true; }
    void Draw(DrawContext& ctx) override {
        if (!ctx.hitOnly) {
            ctx.Emit(DrawCmd::Kind::Shape);
            drawFrames.push_back(GetEngine().GetTime().frameCount);
        }
    }
};

enum class Change { Activate, Deactivate, AddProbe, DestroyProbe };

// In the frame steps of frame `atFrame`, changes the object "Target".
struct Changer : Component {
    FLINCH_COMPONENT(Changer, Component)
  public:
    Change change = Change::Activate;
    int atFrame = 3;
    Object* target = nullptr;
    void Update() override {
        if (GetEngine().GetTime().frameCount != atFrame || !target) {
            return;
        }
        switch (change) {
        case Change::Activate:
            target->SetActive(true);
            break;
        case Change::Deactivate:
            target->SetActive(false);
            break;
        case Change::AddProbe:
            target->AddComponent<PhaseProbe>();
            break;
        case Change::DestroyProbe:
            GetEngine().Destroy(target->GetComponent<PhaseProbe>());
            break;
        }
    }
};

struct PhaseCase {
    const char* name;
    Change change;
    bool targetActive;         // "Target" at the start
    bool probeAtStart;         // "Target" has a PhaseProbe at the start
    std::vector<int> expected; // frames 1..5 in which the probe stepped and drew
};

class PhaseSnapshotTest : public EngineFixture, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(PhaseSnapshotTest, TheNextPhaseSeesWhatAFrameStepChanged) {
    const PhaseCase& c = GetParam();
    MakeEngine([](Registry& r) {
        r.Register<PhaseProbe>("PhaseProbe");
        r.Register<Changer>("Changer");
    });
    std::string probe = c.probeAtStart ? R"({"type": "PhaseProbe"})" : "";
    LoadInline(std::string(R"({"scene": "S", "root": [
        {"name": "Switch", "components": [{"type": "Changer"}]},
        {"name": "Holder", "children": [
            {"name": "Before", "components": [{"type": "PhaseProbe"}]},
            {"name": "Target", "active": )") +
               (c.targetActive ? "true" : "false") + R"(, "components": [)" + probe + R"(]},
            {"name": "After", "components": [{"type": "PhaseProbe"}]}]}]})");
    auto* changer = Get<Changer>("Switch");
    ASSERT_NE(changer, nullptr);
    changer->change = c.change;
    Object* holder = Find("Holder");
    ASSERT_NE(holder, nullptr);
    changer->target = holder->Find("Target");
    ASSERT_NE(changer->target, nullptr);
    // Steady frames before the change, so that whatever is kept between frames is in use.
    Step(0.1f, 5);
    PhaseProbe* p = changer->target->GetComponent<PhaseProbe>();
    ASSERT_NE(p, nullptr) << "no probe on the target after the change";
    EXPECT_EQ(p->lateFrames, c.expected) << "animation phase";
    EXPECT_EQ(p->drawFrames, c.expected) << "drawing";
    // The neighbours are never disturbed.
    for (const char* name : {"Before", "After"}) {
        auto* n = holder->Find(name)->GetComponent<PhaseProbe>();
        EXPECT_EQ(n->lateFrames, (std::vector<int>{1, 2, 3, 4, 5})) << name;
        EXPECT_EQ(n->drawFrames, (std::vector<int>{1, 2, 3, 4, 5})) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PhaseSnapshotTest,
    ::testing::Values(PhaseCase{"Activated", Change::Activate, false, true, {3, 4, 5}},
                      PhaseCase{"Deactivated", Change::Deactivate, true, true, {1, 2}},
                      PhaseCase{"ProbeAdded", Change::AddProbe, true, false, {3, 4, 5}}),
    [](const ::testing::TestParamInfo<PhaseCase>& info) { return info.param.name; });

TEST_F(EngineFixture, ADestroyedComponentLeavesTheNextPhaseAndTheFrameAfterIsSteady) {
    MakeEngine([](Registry& r) {
        r.Register<PhaseProbe>("PhaseProbe");
        r.Register<Changer>("Changer");
    });
    LoadInline(R"({"scene": "S", "root": [
        {"name": "Switch", "components": [{"type": "Changer"}]},
        {"name": "Target", "components": [{"type": "PhaseProbe"}, {"type": "PhaseProbe"}]}]})");
    auto* changer = Get<Changer>("Switch");
    changer->change = Change::DestroyProbe;
    changer->target = Find("Target");
    const auto& components = changer->target->Components();
    auto* last = static_cast<PhaseProbe*>(components.back().get());
    Step(0.1f, 5);
    // The first probe went in frame 3 and was freed at its end; the second stayed.
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components.front().get(), last);
    EXPECT_EQ(last->lateFrames, (std::vector<int>{1, 2, 3, 4, 5}));
}

// Routines ------------------------------------------------------------------------------------

struct Nester : Component {
    FLINCH_COMPONENT(Nester, Component)
  public:
    std::vector<std::string> steps;
    RoutineHandle outer;
    Routine Inner() {
        steps.push_back("inner starts and stops the outer one");
        StopRoutine(outer);
        for (int i = 0; i < 2; ++i) {
            co_await NextFrame();
            steps.push_back("inner");
        }
    }
    Routine Outer() {
        steps.push_back("outer");
        co_await NextFrame();
        StartRoutine(Inner());
        steps.push_back("outer goes on until it waits");
        co_await NextFrame();
        steps.push_back("outer must not come back");
    }
};

TEST_F(EngineFixture, ARoutineStartedFromAnotherRunsAtOnceAndCanStopIt) {
    MakeEngine([](Registry& r) { r.Register<Nester>("Nester"); });
    LoadInline(R"({"scene": "S", "root": [{"name": "N", "components": [{"type": "Nester"}]}]})");
    auto* n = Get<Nester>("N");
    n->outer = n->StartRoutine(n->Outer());
    Step(0.1f, 5);
    EXPECT_EQ(n->steps,
              (std::vector<std::string>{"outer", "inner starts and stops the outer one",
                                        "outer goes on until it waits", "inner", "inner"}));
    EXPECT_FALSE(n->IsRunning(n->outer));
    EXPECT_EQ(engine->RoutineCount(), 0u);
}

TEST_F(EngineFixture, TheHandleOfAnEndedRoutineNeverReachesTheOneAfterIt) {
    MakeEngine(RegisterTestComponents);
    LoadInline(R"({"scene": "S", "root": [{"name": "A", "components": [{"type": "Stepper"}]}]})");
    auto* s = Get<Stepper>("A");
    std::vector<RoutineHandle> ended;
    // Routines that end one after another, each taking over what the last one left.
    for (int i = 0; i < 4; ++i) {
        ended.push_back(s->StartRoutine(s->WaitThenMark(0)));
        Step(0.1f, 2);
        EXPECT_FALSE(s->IsRunning(ended.back()));
    }
    RoutineHandle ticking = s->StartRoutine(s->Ticker("tick"));
    for (RoutineHandle h : ended) {
        s->StopRoutine(h);
        EXPECT_NE(h, ticking);
    }
    Step(0.1f);
    EXPECT_TRUE(s->IsRunning(ticking));
    EXPECT_EQ(s->steps.back(), "tick@" + std::to_string(engine->GetTime().frameCount));
    s->StopRoutine(ticking);
    EXPECT_FALSE(s->IsRunning(ticking));
}

// Events ----------------------------------------------------------------------------------------

TEST(EventInvoke, AListenerThatChangesItsEventChangesTheNextCallOnly) {
    struct Case {
        const char* name;
        // What the first listener does to the event; then what each of two calls reaches.
        void (*change)(Event& e, std::vector<std::string>& heard);
        std::vector<std::string> first, second;
    };
    const Case cases[] = {
        {"adds one",
         [](Event& e, std::vector<std::string>& heard) {
             e.AddListener([&heard] { heard.push_back("added"); });
         },
         {"changer", "second"},
         {"changer", "second", "added"}},
        {"removes all",
         [](Event& e, std::vector<std::string>&) { e.RemoveAllListeners(); },
         {"changer", "second"},
         {}},
    };
    for (const Case& c : cases) {
        Event e;
        std::vector<std::string> heard;
        bool changed = false;
        e.AddListener([&] {
            heard.push_back("changer");
            if (!changed) {
                changed = true;
                c.change(e, heard);
            }
        });
        e.AddListener([&heard] { heard.push_back("second"); });
        e.Invoke();
        EXPECT_EQ(heard, c.first) << c.name;
        heard.clear();
        e.Invoke();
        EXPECT_EQ(heard, c.second) << c.name;
    }
}

TEST(EventInvoke, ACopyKeepsItsOwnListenersOnceEitherChanges) {
    int a = 0, b = 0;
    Event original;
    original.AddListener([&a] { ++a; });
    Event copy = original;
    copy.AddListener([&b] { ++b; });
    original.Invoke();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    copy.Invoke();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(original.ListenerCount(), 1u);
    EXPECT_EQ(copy.ListenerCount(), 2u);
}

// Animator history ------------------------------------------------------------------------------

TEST(AnimatorHistory, KeptByDefaultAndLeftOutWhenTheEngineIsAskedTo) {
    for (bool keep : {true, false}) {
        Registry registry;
        RegisterAnimation(registry);
        EngineOptions options;
        options.registry = &registry;
        options.animatorHistory = keep;
        options.scenes = SceneFiles(&registry, "");
        Engine engine(options);
        std::string error;
        auto desc = LibraryOf(engine).ParseScene(R"({"scene": "H", "root": [{"name": "Door",
            "components": [{"type": "Animator", "controller": {
                "defaultState": "Idle", "parameters": {"Open": false},
                "states": {"Idle": {}, "Opening": {}},
                "transitions": [{"from": "Idle", "to": "Opening", "when": {"Open": true}}]}}]}]})",
                                                 "inline", error);
        ASSERT_TRUE(desc) << error;
        engine.SetScene(desc);
        auto* animator = engine.Find("Door")->GetComponent<Animator>();
        ASSERT_NE(animator, nullptr);
        engine.RunFrame(0.1f);
        animator->SetBool("Open", true);
        engine.RunFrame(0.1f);
        // The animator plays the same either way; only the list of what it played differs.
        EXPECT_EQ(animator->CurrentStateName(), "Opening") << "keep " << keep;
        const std::vector<std::string> played =
            keep ? std::vector<std::string>{"Idle", "Opening"} : std::vector<std::string>{};
        EXPECT_EQ(animator->PlayedStates(), played) << "keep " << keep;
    }
}

} // namespace
