// Hook order, deactivation and application events.
#include <gtest/gtest.h>

#include "tests/engine/core/test_components.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

using Lines = std::vector<std::string>;

// The journal holds a "tag:Hook" line for what a Recorder went through. A test acts, calls Take,
// and compares the lines in exact order, so a missing, extra or swapped call fails.
class LifecycleTest : public EngineFixture {
  protected:
    void SetUp() override {
        // Emptied before the engine is made, so that nothing already in the journal can turn up in
        // the test's first comparison.
        Journal().clear();
        MakeEngine(RegisterTestComponents);
    }
    // Copies the journal and then clears it, so each result covers only what happened since the
    // previous call. Calling it and ignoring the result throws away the start-up lines.
    Lines Take() {
        Lines j = Journal();
        Journal().clear();
        return j;
    }
};

TEST_F(LifecycleTest, HooksRunInOrderAcrossTheFirstFrames) {
    LoadInline(R"({"scene": "H", "root": [
      {"name": "A", "components": [{"type": "Recorder", "tag": "a"}], "children": [
        {"name": "B", "components": [{"type": "Recorder", "tag": "b"}]},
        {"name": "Off", "active": false, "components": [{"type": "Recorder", "tag": "off"}]}]}
    ]})");
    // Created and enabled as the scene is built; an inactive object gets nothing yet.
    EXPECT_EQ(Take(), (Lines{"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"}));
    Step();
    // Every pending Start runs before the first Update of the frame: both Starts come first, not
    // a:Start, a:Update, b:Start.
    EXPECT_EQ(Take(), (Lines{"a:Start", "b:Start", "a:Update", "b:Update"}));
    Step();
    EXPECT_EQ(Take(), (Lines{"a:Update", "b:Update"}));

    // Reached through its parent because a look-up from the whole scene skips inactive objects,
    // while one below an object does not.
    Object* off = Find("A")->Find("Off");
    off->SetActive(true);
    EXPECT_EQ(Take(), (Lines{"off:Awake", "off:OnEnable"}));
    Step();
    // The late Start still comes ahead of all the Updates, although "off" is last in the Update
    // order, which follows the tree.
    EXPECT_EQ(Take(), (Lines{"off:Start", "a:Update", "b:Update", "off:Update"}));

    Object* a = Find("A");
    a->SetActive(false);
    // One SetActive on the parent disables the whole subtree at once, parent first, before any
    // frame runs.
    EXPECT_EQ(Take(), (Lines{"a:OnDisable", "b:OnDisable", "off:OnDisable"}));
    Step();
    EXPECT_TRUE(Take().empty());
    a->SetActive(true);
    EXPECT_EQ(Take(), (Lines{"a:OnEnable", "b:OnEnable", "off:OnEnable"})) << "no second Awake";
}

TEST_F(LifecycleTest, DisabledComponentGetsNoStepsAndFiresDisable) {
    LoadInline(
        R"({"scene": "H", "root": [{"name": "A", "components": [{"type": "Recorder", "tag": "a"}]}]})");
    Step();
    Take();
    auto* r = Get<Recorder>("A");
    r->SetEnabled(false);
    Step();
    // The frame adds no a:Update. The journal is read only after the step, so this does not tell
    // whether OnDisable came from SetEnabled or from the frame.
    EXPECT_EQ(Take(), (Lines{"a:OnDisable"}));
    r->SetEnabled(true);
    Step();
    // Start is not repeated: it already ran in the first step.
    EXPECT_EQ(Take(), (Lines{"a:OnEnable", "a:Update"}));
}

TEST_F(LifecycleTest, ComponentsAddedAtRunTimeStartOnTheNextFrame) {
    LoadInline(R"({"scene": "H", "root": [{"name": "A"}]})");
    auto* r = Find("A")->AddComponent<Recorder>();
    // Both hooks run inside AddComponent, before the caller can set the tag, hence the empty tag
    // in front of the colon. Start comes later and sees "late".
    EXPECT_EQ(Take(), (Lines{":Awake", ":OnEnable"}));
    r->tag = "late";
    Step();
    EXPECT_EQ(Take(), (Lines{"late:Start", "late:Update"}));
}

TEST_F(LifecycleTest, DestroyFiresDisableThenDestroy) {
    LoadInline(
        R"({"scene": "H", "root": [{"name": "A", "components": [{"type": "Recorder", "tag": "a"}],
      "children": [{"name": "B", "components": [{"type": "Recorder", "tag": "b"}]}]}]})");
    Step();
    Take();
    engine->Destroy(Find("A"));
    // Destroy disables the subtree at once, parent first. OnDestroy waits for the next step and
    // goes the other way, child before parent.
    EXPECT_EQ(Take(), (Lines{"a:OnDisable", "b:OnDisable"}));
    Step();
    EXPECT_EQ(Take(), (Lines{"b:OnDestroy", "a:OnDestroy"}));
}

TEST_F(LifecycleTest, ApplicationEventsReachActiveComponents) {
    LoadInline(
        R"({"scene": "H", "root": [{"name": "A", "components": [{"type": "Recorder", "tag": "a"}]},
      {"name": "Off", "active": false, "components": [{"type": "Recorder", "tag": "off"}]}]})");
    Step();
    Take();
    engine->QueueEvent(PlatformEvent::Simple(PlatformEvent::Type::Pause));
    engine->QueueEvent(PlatformEvent::Simple(PlatformEvent::Type::Pause)); // once only
    Step();
    // The queued event is delivered within the frame, ahead of Update, and the inactive "off"
    // hears nothing.
    EXPECT_EQ(Take(), (Lines{"a:Pause", "a:Update"}));
    engine->QueueEvent(PlatformEvent::Simple(PlatformEvent::Type::Resume));
    engine->QueueEvent(PlatformEvent::Simple(PlatformEvent::Type::Quit));
    Step();
    // Different events queued for the same frame arrive in queue order, and the frame that carries
    // Quit still runs its Update.
    EXPECT_EQ(Take(), (Lines{"a:Resume", "a:Quit", "a:Update"}));
    EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(LifecycleTest, OperationsAndEventsAreCalledByName) {
    LoadInline(R"({"scene": "H", "root": [
      {"name": "Button", "components": [{"type": "Recorder", "tag": "button",
        "onPing": [{"target": "Target", "op": "Add", "arg": 5},
                   {"target": "Target", "op": "SetTag", "arg": "hit"},
                   {"target": "Lamp", "op": "SetActive", "arg": false}]}]},
      {"name": "Target", "components": [{"type": "Recorder", "tag": "t"}]},
      {"name": "Lamp"}
    ]})");
    auto* button = Get<Recorder>("Button");
    // Calling "Ping" runs the entries listed under "onPing", each naming a target object, an
    // operation and its argument. The results are checked on the targets.
    EXPECT_TRUE(button->Call("Ping"));
    auto* target = Get<Recorder>("Target");
    EXPECT_EQ(target->count, 5);
    EXPECT_EQ(target->tag, "hit");
    // Null here means that SetActive(false) arrived, since a look-up by path skips inactive
    // objects.
    EXPECT_EQ(Find("Lamp"), nullptr);
    LogCapture log;
    EXPECT_FALSE(target->Call("Nope"));
    EXPECT_TRUE(log.Contains("no operation 'Nope'"));
}

// Runs on a bare engine without a scene. Queued events take effect in the next RunFrame, so the
// three frames show the press, the hold and the release.
TEST(InputState, PrimaryPointerDownHeldAndUpAreFrameExact) {
    Engine e;
    auto down = PlatformEvent::Pointer(PlatformEvent::Type::PointerDown, FirstFingerId, {100, 200});
    auto second =
        PlatformEvent::Pointer(PlatformEvent::Type::PointerDown, FirstFingerId + 1, {500, 600});
    auto up = PlatformEvent::Pointer(PlatformEvent::Type::PointerUp, FirstFingerId, {100, 200});
    e.QueueEvent(down);
    e.QueueEvent(second);
    e.RunFrame(0.016f);
    const Input& in = e.GetInput();
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    // The second finger is counted as held but is not reported as button 1.
    EXPECT_FALSE(in.GetMouseButtonDown(1));
    EXPECT_EQ(in.PointerPosition(), (Vec2{100, 200})) << "the first finger is the primary one";
    EXPECT_EQ(in.PointersHeld(), 2);
    e.RunFrame(0.016f);
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    e.QueueEvent(up);
    e.RunFrame(0.016f);
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_FALSE(in.GetMouseButton(0));
    // Lifting the primary finger leaves the other one down: 2 - 1 = 1.
    EXPECT_EQ(in.PointersHeld(), 1);
}

} // namespace

namespace {

// Looks itself up from OnEnable, as components that find their own parts by path do.
struct SelfFinder : engine::Component {
    FLINCH_COMPONENT(SelfFinder, engine::Component)
  public:
    // Starts false, so the test also fails if OnEnable never runs.
    bool sawChild = false;
    void OnEnable() override { sawChild = GetEngine().Find("Panel/Child") != nullptr; }
};

TEST_F(LifecycleTest, HooksOfAnActivatedObjectSeeItsWholeSubtreeActive) {
    LoadInline(
        R"({"scene": "H", "root": [{"name": "Panel", "active": false, "children": [{"name": "Child"}]}]})");
    Object* panel = engine->Find("Panel");
    // Confirms that the inactive root cannot be found by path, which is why it is fetched from the
    // scene's root list below.
    ASSERT_EQ(panel, nullptr);
    Scene* scene = engine->ActiveScene();
    panel = scene->Roots().front().get();
    auto* finder = panel->AddComponent<SelfFinder>();
    // If Panel's hooks ran before Child counted as active, the look-up in OnEnable would return
    // null.
    panel->SetActive(true);
    EXPECT_TRUE(finder->sawChild);
}

} // namespace
