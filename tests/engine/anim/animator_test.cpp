/*
 * Tests the animator by loading small scenes from inline JSON, stepping the engine by chosen
 * amounts and reading back state names, normalized times and the values that clips wrote. A probe
 * component receives animated floats and records clip events. Many tests share one door scene and
 * differ in the controller text they splice into it. Step lengths are binary fractions such as
 * 0.125, so they add up without rounding and a clip ends on exactly the expected step. The tests
 * of shared controller files first create a temporary folder and then build the same engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/anim_components.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/event.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;

namespace {

// Takes the float properties clips write and records the events they raise.
struct AnimProbe : Component {
    // Both the Door and its Panel carry one, so a test can tell whether a track reached the object
    // its path names or the animator's own object.
    FLINCH_COMPONENT(AnimProbe, Component)
  public:
    float alpha = 1;
    Color color;
    std::vector<int> hits;

    bool SetProperty(std::string_view name, float v) override {
        float* slot = name == "alpha"     ? &alpha
                      : name == "color.r" ? &color.r
                      : name == "color.g" ? &color.g
                      : name == "color.b" ? &color.b
                      : name == "color.a" ? &color.a
                                          : nullptr;
        // False reports that the component has no such property. The test with the "glow" track
        // depends on this answer to get its log line.
        if (!slot) {
            return false;
        }
        *slot = v;
        return true;
    }
    // Keeps the arguments in call order, duplicates included, so a test can check both how often
    // and in which order events fired.
    void Hit(int arg) { hits.push_back(arg); }
};

// Door (Animator + AnimProbe) / Panel (AnimProbe) / Icon (inactive).
std::string DoorScene(const std::string& controller, const std::string& extraFields = "") {
    // The controller text goes in unquoted as a JSON value, so a test can pass an object, a broken
    // one or a plain string. extraFields lands right behind it and therefore has to begin with a
    // comma. Icon starts inactive to give an "active" track something to switch on.
    return R"({"scene": "T", "root": [{"name": "Door", "components": [
                 {"type": "Animator", "controller": )" +
           controller + extraFields + R"(}, {"type": "AnimProbe"}],
               "children": [{"name": "Panel", "components": [{"type": "AnimProbe"}],
                             "children": [{"name": "Icon", "active": false}]}]}]})";
}

// OpenClip moves the panel from 0 to 100 in one second, so position.x reads as a hundred times the
// normalized time. Open is left as soon as IsOpen is false, which is why tests that play it
// directly set the flag first. Hit needs no flag to leave: an exit time of 1.0 means one full run
// of its half-second clip.
const char* DoorController = R"({
    "defaultState": "Idle",
    "parameters": {"IsOpen": false, "IsHit": false},
    "states": {"Idle": {}, "Open": {"clip": "OpenClip"}, "Hit": {"clip": {"length": 0.5}}},
    "clips": {"OpenClip": {"length": 1, "tracks": [
        {"path": "Panel", "property": "position.x", "keys": [[0, 0], [1, 100]]}]}},
    "transitions": [
        {"from": "Idle", "to": "Open", "when": {"IsOpen": true}, "duration": 0},
        {"from": "Open", "to": "Idle", "when": {"IsOpen": false}},
        {"from": "any", "to": "Hit", "when": {"IsHit": true}},
        {"from": "Hit", "to": "Idle", "exitTime": 1.0}]})";

class AnimatorTest : public engine::testing::EngineFixture {
  protected:
    void SetUp() override {
        // The probe's Hit is registered as an operation, since clip events name their target
        // operation by string.
        MakeEngine([](Registry& r) {
            RegisterAnimation(r);
            r.Register<AnimProbe>("AnimProbe").Op("Hit", &AnimProbe::Hit);
        });
    }
    Animator* Door() { return Get<Animator>("Door"); }
    Object* Panel() { return Find("Door/Panel"); }
};

TEST_F(AnimatorTest, PlayRestartsButDefaultLayerPlayKeepsARunningState) {
    LoadInline(DoorScene(DoorController));
    Animator* a = Door();
    ASSERT_TRUE(a);
    a->SetBool("IsOpen", true); // so that Open stays
    a->Play("Open");
    // Two steps of 0.25 s in a clip of 1 s.
    Step(0.25f, 2);
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.5f);

    // Negative infinity stands for "no start time given": a state that is already running carries
    // on, here from 0.5 to 0.75, instead of starting over.
    const float start = -std::numeric_limits<float>::infinity();
    a->Play("Open", -1, start);
    Step(0.25f);
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.75f);
    EXPECT_FLOAT_EQ(Panel()->localPosition.x, 75);

    // Without the time argument the same call restarts the state, and the new time can be read
    // before any step.
    a->Play("Open");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0);
    Step(0.25f);
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.25f);

    a->Play("Open", -1, 0.5f); // an explicit time always jumps
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.5f);
    a->Play("Idle", -1, start); // not playing yet: starts it
    EXPECT_TRUE(a->IsInState("Idle"));
    // The three Open entries are the first play, the restart and the jump to 0.5. The call that
    // let Open run on adds none.
    EXPECT_EQ(a->PlayedStates(),
              (std::vector<std::string>{"Idle", "Open", "Open", "Open", "Idle"}));
}

// Walks through the controller's transitions in one run, so each block begins in the state the one
// before it ended in.
TEST_F(AnimatorTest, FlagsAndExitTimesDriveTransitions) {
    LoadInline(DoorScene(DoorController));
    Animator* a = Door();
    Step(0.25f);
    EXPECT_EQ(a->CurrentStateName(), "Idle");

    a->SetBool("IsOpen", true);
    EXPECT_TRUE(a->GetBool("IsOpen"));
    Step(0.25f);
    EXPECT_EQ(a->CurrentStateName(), "Open");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.25f); // entered before time moved on
    // Brings Open to the end of its clip. It has no exit time, so reaching the end alone does not
    // leave it.
    Step(0.25f, 3);
    EXPECT_TRUE(a->IsInState("Open")); // the flag still holds; nothing re-enters

    a->SetBool("IsOpen", false);
    Step(0.25f);
    EXPECT_EQ(a->CurrentStateName(), "Idle");

    // "any" leads to Hit; Hit leaves on its own once its clip has run once.
    a->SetBool("IsHit", true);
    // Takes Hit to 0.25 s, half of its clip; the two shorter steps below add up to the rest.
    Step(0.25f);
    EXPECT_EQ(a->CurrentStateName(), "Hit");
    // Cleared while Hit is still playing, because "any" includes Idle and a flag left on would
    // lead back into Hit after the exit.
    a->SetBool("IsHit", false);
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Hit");
    Step(0.125f); // Hit's clip is 0.5 s: done, and left in the same frame
    EXPECT_EQ(a->CurrentStateName(), "Idle");
    EXPECT_EQ(a->PlayedStates(), (std::vector<std::string>{"Idle", "Open", "Idle", "Hit", "Idle"}));
}

// Covers the kinds of value a track can hold: pairs, single numbers, colours in both notations and
// an on/off switch. The tracks have different last keys, so some are already holding their final
// value while others still move.
TEST_F(AnimatorTest, ClipWritesChildValuesAtSteppedTimes) {
    LoadInline(DoorScene(R"({"states": {"Open": {"clip": {"length": 1, "tracks": [
        {"path": "Panel", "property": "position", "keys": [[0, [0, 0]], [1, [100, -50]]]},
        {"path": "Panel", "property": "scale", "keys": [[0, [0.5, 0.5]], [0.5, [1, 1]]]},
        {"path": "Panel", "property": "rotation", "keys": [[0, 0], [1, 90]]},
        {"path": "Panel", "property": "alpha", "component": "AnimProbe",
         "keys": [[0, 0], [0.25, 1]]},
        {"path": "", "property": "color", "keys": [[0, "#000000"], [1, [1, 1, 1]]]},
        {"path": "Panel/Icon", "property": "active", "keys": [[0, false], [0.5, true]]}]}}}})"));
    struct Case {
        int frames; // of 0.125 s
        Vec2 position;
        float scale, rotation, alpha, red;
        bool iconActive;
    };
    // At three frames t is 0.375: position is 0.375 of the way to (100, -50), scale is 0.5 + 0.5 *
    // 0.375 / 0.5 = 0.875, and alpha has held 1 since its last key at 0.25. The icon's switch does
    // not blend; it stays off until the key at 0.5.
    const Case cases[] = {
        {1, {12.5f, -6.25f}, 0.625f, 11.25f, 0.5f, 0.125f, false},
        {3, {37.5f, -18.75f}, 0.875f, 33.75f, 1, 0.375f, false},
        {4, {50, -25}, 1, 45, 1, 0.5f, true},
        {8, {100, -50}, 1, 90, 1, 1, true},
    };
    int stepped = 0;
    for (const Case& c : cases) {
        // The frame counts are totals from the start, so only the difference is stepped: 1, 2, 1
        // and 4 frames. The cases must stay in rising order.
        Step(0.125f, c.frames - stepped);
        stepped = c.frames;
        SCOPED_TRACE("t = " + std::to_string(0.125 * c.frames));
        Object* panel = Panel();
        EXPECT_FLOAT_EQ(panel->AnchoredPosition().x, c.position.x);
        EXPECT_FLOAT_EQ(panel->AnchoredPosition().y, c.position.y);
        EXPECT_FLOAT_EQ(panel->localScale.x, c.scale);
        EXPECT_FLOAT_EQ(panel->localScale.y, c.scale);
        EXPECT_FLOAT_EQ(panel->localRotation.z, c.rotation);
        EXPECT_FLOAT_EQ(panel->GetComponent<AnimProbe>()->alpha, c.alpha);
        AnimProbe* own = Find("Door")->GetComponent<AnimProbe>();
        EXPECT_FLOAT_EQ(own->color.r, c.red);
        EXPECT_FLOAT_EQ(own->color.a, 1); // three channels leave alpha alone
        EXPECT_EQ(panel->Find("Icon")->ActiveSelf(), c.iconActive);
    }
}

// The clip gives no length, so it lasts until its last key at 1 s.
TEST_F(AnimatorTest, LoopingClipsWrapAndOthersHoldTheLastFrame) {
    struct Case {
        bool loop;
        float at125, at200;
    };
    // At 1.25 s the looping clip is a quarter into its second run and gives 25, and at 2 s it is
    // back on its first key. The other one stays on 100.
    for (const Case c : {Case{false, 100, 100}, Case{true, 25, 0}}) {
        SCOPED_TRACE(c.loop ? "loop" : "hold");
        LoadInline(DoorScene(std::string(R"({"states": {"Go": {"clip": {"loop": )") +
                             (c.loop ? "true" : "false") + R"(, "tracks": [
            {"path": "Panel", "property": "position.x", "keys": [[0, 0], [1, 100]]}]}}}})"));
        Step(0.25f, 5);
        EXPECT_FLOAT_EQ(Panel()->localPosition.x, c.at125);
        // Normalized time counts on past 1 in both cases; only the sampled position wraps or
        // holds.
        EXPECT_FLOAT_EQ(Door()->NormalizedTime(), 1.25f);
        Step(0.25f, 3);
        EXPECT_FLOAT_EQ(Panel()->localPosition.x, c.at200);
    }
}

// Compares small steps with single large ones, so that a slow frame neither loses an event nor
// fires it twice. The controller lists the event at 0.5 before the one at 0, while the expected
// hits are in time order.
TEST_F(AnimatorTest, EventsFireOncePerCrossingEvenWhenAStepJumpsOverThem) {
    struct Case {
        const char* name;
        bool loop;
        std::vector<float> steps;
        std::vector<int> hits;
    };
    // Eight steps of 0.25 end exactly on 2 s, where a third run begins, hence the final 0. The
    // single step of 2.75 s passes 0, 0.5, 1, 1.5, 2 and 2.5, which makes six hits. In the case
    // that holds, the extra 0.25 after the jump to 5 s shows that nothing fires again past the
    // end.
    const Case cases[] = {
        {"hold, small steps", false, std::vector<float>(8, 0.25f), {0, 5}},
        {"hold, one big step", false, {5.0f, 0.25f}, {0, 5}},
        {"loop, small steps", true, std::vector<float>(8, 0.25f), {0, 5, 0, 5, 0}},
        {"loop, one big step", true, {2.75f}, {0, 5, 0, 5, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadInline(DoorScene(std::string(R"({"states": {"Go": {"clip": {"length": 1, "loop": )") +
                             (c.loop ? "true" : "false") + R"(, "events": [
            {"time": 0.5, "op": "Hit", "arg": 5}, {"time": 0, "op": "Hit", "arg": 0}]}}}})"));
        for (float dt : c.steps) {
            Step(dt);
        }
        EXPECT_EQ(Find("Door")->GetComponent<AnimProbe>()->hits, c.hits);
    }
}

TEST_F(AnimatorTest, EventCanPlayAnotherStateThroughTheAnimatorsOwnOperation) {
    // With no default state named, the run begins in Intro, the first one listed.
    LoadInline(DoorScene(R"({"states": {
        "Intro": {"clip": {"length": 1, "events": [{"time": 0.5, "op": "Play", "arg": "Idle"},
                                                   {"time": 0.75, "op": "Hit", "arg": 1}]}},
        "Idle": {}}})"));
    Step(1.0f); // jumps over both; the first one leaves the state, so the second never fires
    EXPECT_EQ(Door()->PlayedStates(), (std::vector<std::string>{"Intro", "Idle"}));
    EXPECT_TRUE(Find("Door")->GetComponent<AnimProbe>()->hits.empty());
}

TEST_F(AnimatorTest, EnteredStatesAreTracedInOrder) {
    std::vector<std::string> lines;
    // Hooked in before the scene loads, so that entering the default state is caught too.
    engine->trace = [&](float, std::string_view what) { lines.emplace_back(what); };
    LoadInline(DoorScene(DoorController));
    Door()->SetBool("IsOpen", true);
    Step(0.25f);
    Door()->Play("Hit");
    // Plays Hit's whole clip and leaves it in one step. IsOpen is still set, yet the list ends
    // with Idle: the transition on to Open is not taken within the same step.
    Step(0.5f);
    std::vector<std::string> anim;
    for (auto& l : lines) {
        // The engine traces other things as well; only lines with the animator's prefix are
        // compared.
        if (l.rfind("anim ", 0) == 0) {
            anim.push_back(l);
        }
    }
    EXPECT_EQ(anim, (std::vector<std::string>{"anim Door Idle", "anim Door Open", "anim Door Hit",
                                              "anim Door Idle"}));
    EXPECT_EQ(Door()->PlayedStates(), (std::vector<std::string>{"Idle", "Open", "Hit", "Idle"}));
}

// Runs the same steps with and without keepStateOnDisable, which decides about the flags as well
// as the current state.
TEST_F(AnimatorTest, ReEnablingStartsOverUnlessTheStateIsKept) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        LoadInline(DoorScene(DoorController, keep ? R"(, "keepStateOnDisable": true)" : ""));
        Door()->SetBool("IsOpen", true);
        Step(0.25f, 2);
        Object* door = Find("Door");
        door->SetActive(false);
        // This step passes while the door is off and must not count: a kept Open goes from 0.5 to
        // 0.75 with the step after the door is back on.
        Step(0.25f);
        door->SetActive(true);
        Animator* a = Door();
        EXPECT_EQ(a->CurrentStateName(), keep ? "Open" : "Idle");
        EXPECT_EQ(a->GetBool("IsOpen"), keep);
        Step(0.25f);
        // The animator that starts over is in Idle, which has no clip and reads as finished, hence
        // 1.
        EXPECT_FLOAT_EQ(a->NormalizedTime(), keep ? 0.75f : 1.0f);
    }
}

TEST_F(AnimatorTest, UnscaledAnimatorsIgnoreTheTimeScale) {
    for (bool unscaled : {false, true}) {
        LoadInline(DoorScene(DoorController, unscaled ? R"(, "unscaledTime": true)" : ""));
        // Without the flag, Open would be left for Idle on the step, and the time read would not
        // be Open's.
        Door()->SetBool("IsOpen", true);
        Door()->Play("Open");
        engine->SetTimeScale(0);
        Step(0.25f);
        EXPECT_FLOAT_EQ(Door()->NormalizedTime(), unscaled ? 0.25f : 0.0f);
        // Both rounds use the same engine, so the stopped clock must not carry over into the next
        // one.
        engine->SetTimeScale(1);
    }
}

// Calls the operations by name, the way scene data does, rather than the C++ methods. No step is
// needed in between: flags and the played state change at once.
TEST_F(AnimatorTest, SceneOperationsDriveTheAnimator) {
    LoadInline(DoorScene(DoorController));
    Object* door = Find("Door");
    EXPECT_TRUE(CallOperation(door, "", "SetBoolTrue", Value("IsOpen")));
    EXPECT_TRUE(Door()->GetBool("IsOpen"));
    EXPECT_TRUE(CallOperation(door, "", "SetBoolFalse", Value("IsOpen")));
    EXPECT_FALSE(Door()->GetBool("IsOpen"));
    EXPECT_TRUE(CallOperation(door, "", "Play", Value("Hit")));
    EXPECT_EQ(Door()->CurrentStateName(), "Hit");
}

TEST_F(AnimatorTest, UnknownNamesAreLoggedAndChangeNothing) {
    LoadInline(DoorScene(DoorController));
    Animator* a = Door();
    // Begins after the load, so the lines compared come from the three calls below alone.
    LogCapture log;
    a->Play("Opn");
    a->Play("Opn", -1, 0);
    a->SetBool("IsOpn", true);
    EXPECT_EQ(a->CurrentStateName(), "Idle");
    EXPECT_EQ(a->PlayedStates(), (std::vector<std::string>{"Idle"}));
    // Both forms of Play report the unknown name, and the repeated message is not held back,
    // unlike the one for a missing track target.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Animator at 'Door' has no state 'Opn'",
                                        "Animator at 'Door' has no state 'Opn'",
                                        "Animator at 'Door' has no parameter 'IsOpn'"}));
}

TEST_F(AnimatorTest, MissingTargetsAreLoggedOnceAndTheRestStillPlays) {
    // Captures from before the load, so a warning is caught whether it comes on loading or on the
    // first step.
    LogCapture log;
    LoadInline(DoorScene(R"({"states": {"Go": {"clip": {"tracks": [
        {"path": "Nowhere", "property": "scale", "keys": [[0, 2]]},
        {"path": "Panel", "property": "glow", "keys": [[0, 2]]},
        {"path": "Panel", "property": "scale", "keys": [[0, 3]]}]}}}})"));
    Step(0.25f, 3);
    Door()->Play("Go"); // warned once per animator, not once per entry
    Step(0.25f);
    // The good track comes last in the clip, so a value of 3 shows that the two unusable ones
    // before it did not stop it. Its single key holds for the whole clip.
    EXPECT_FLOAT_EQ(Panel()->localScale.x, 3);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "Animator at 'Door' clip 'Go': no object at 'Nowhere' below it; fix the track "
                  "path",
                  "Animator at 'Door' clip 'Go': 'Door/Panel' has no component with an animated "
                  "property 'glow'"}));
}

// Each case breaks one rule of the controller format. The load has to fail with a message that
// names the faulty part and, where it helps, what would have been accepted.
TEST_F(AnimatorTest, MalformedControllersFailToLoadSayingWhatIsWrong) {
    struct Case {
        std::string controller;
        // Only a part of the expected error, so the wording around it can change without touching
        // the table.
        std::string message;
    };
    const Case cases[] = {
        {R"({"states": {"Open": {"clip": "OpenClp"}}, "clips": {"OpenClip": {}}})",
         "state 'Open': uses clip 'OpenClp', which is not in \"clips\" (it has: OpenClip)"},
        {R"({"states": {}})", "needs \"states\""},
        {R"({"defaultState": "Closed", "states": {"Idle": {}}})",
         "\"defaultState\" must name one of the states (Idle)"},
        {R"({"states": {"Idle": {}}, "transitions": [{"from": "Idle", "to": "Shut",
             "when": {"IsOpen": true}}]})",
         "transition 0: \"to\" must name a state (Idle)"},
        {R"({"states": {"Idle": {}, "Open": {}}, "transitions": [{"from": "Idle", "to": "Open",
             "when": {"IsOpen": true}}]})",
         "transition Idle -> Open: \"when\" uses flag 'IsOpen', which is not in \"parameters\""},
        {R"({"states": {"Idle": {}, "Open": {}}, "transitions": [{"from": "Idle", "to": "Open"}]})",
         "transition Idle -> Open: needs a \"when\""},
        {R"({"states": {"Idle": {}},
             "transitions": [{"from": "Idle", "to": "Idle", "exitime": 1}]})",
         "unknown key \"exitime\""},
        {R"({"parameters": {"Speed": 2}, "states": {"Idle": {}}})",
         "parameter 'Speed' must be true or false"},
        {R"({"states": {"Idle": {"clip": {"tracks": [{"path": "Panel", "property": "scale",
             "keys": [[0.5, 1], [0.25, 2]]}]}}}})",
         "state 'Idle': clip: track 0 ('Panel' scale): key 1: keys must be in time order (0.25 "
         "comes after 0.5)"},
        {R"({"states": {"Idle": {"clip": {"tracks": [{"path": "Panel", "property": "position",
             "keys": [[0, 1]]}]}}}})",
         "track 0 ('Panel' position): key 0: 'position' expects [x, y], found a number"},
        {R"({"states": {"Idle": {"clip": {"tracks": [{"path": "Panel", "property": "active",
             "keys": [[0, 1]]}]}}}})",
         "'active' expects true or false"},
        {R"({"states": {"Idle": {"clip": {"length": 0.5,
             "events": [{"time": 0.75, "op": "Hit"}]}}}})",
         "event 'Hit' at 0.75 is after the clip's end (length 0.5)"},
        {R"({"states": {"Idle": {"clip": {"tracks": [{"path": "Panel", "property": "alpha",
             "component": "Imag", "keys": [[0, 1]]}]}}}})",
         "field 'controller': clip 'Idle' track 'Panel' alpha: no component type 'Imag' is "
         "registered"},
        {R"("Door")", "expected a controller"},
    };
    for (const Case& c : cases) {
        std::string error = LoadError(DoorScene(c.controller));
        // Wherever the fault lies inside the controller, the error must also name the object that
        // carries it.
        EXPECT_NE(error.find("'Door'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Writes <temp>/animations/*.json for the shared-file tests.
class AnimatorFileTest : public AnimatorTest {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the trailing X characters in place with the
        // name of the folder it creates.
        char pattern[] = "/tmp/flinch_anim_XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        scenesDir = pattern;
        std::filesystem::create_directories(scenesDir + "/animations");
        // Called last, so that scenesDir already points at the new folder when the engine is made.
        AnimatorTest::SetUp();
    }
    void TearDown() override { std::filesystem::remove_all(scenesDir); }
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a scene loads it.
        std::ofstream(scenesDir + "/animations/" + name + ".json") << text;
    }
};

TEST_F(AnimatorFileTest, ObjectsShareAControllerFileByName) {
    Write("Blink", R"({"states": {"On": {"clip": {"loop": true, "tracks": [
        {"path": "", "property": "scale.x", "keys": [[0, 0], [1, 10]]}]}}}})");
    LoadInline(R"({"scene": "T", "root": [
        {"name": "A", "components": [{"type": "Animator", "controllerFile": "Blink"}]},
        {"name": "B", "components": [{"type": "Animator", "controllerFile": "Blink"}]}]})");
    Animator* a = Get<Animator>("A");
    Animator* b = Get<Animator>("B");
    ASSERT_TRUE(a && b);
    // Compares addresses: both animators point to one loaded controller rather than to equal
    // copies.
    EXPECT_EQ(a->Controller(), b->Controller());
    b->Play("On");
    Step(0.25f, 2);
    // Halfway through the one-second track from 0 to 10. Each animator writes to its own object
    // although the controller is shared.
    EXPECT_FLOAT_EQ(Find("A")->localScale.x, 5);
    EXPECT_FLOAT_EQ(Find("B")->localScale.x, 5);
}

TEST_F(AnimatorFileTest, BadControllerFilesFailToLoad) {
    // Valid JSON with a bad clip name, next to text that breaks off in the middle: the first must
    // fail in the controller's own checks, the second in the parser, which reports a line.
    Write("Broken", R"({"states": {"Idle": {"clip": "Gone"}}})");
    Write("NotJson", R"({"states": )");
    struct Case {
        std::string fields;
        std::string message;
    };
    // "Missing" has no file on purpose, and its error spells out the full path that was tried.
    // "../Door" is turned down as a name, so a controller cannot be fetched from outside the
    // animations folder. The last case gives a valid inline controller and still fails, because a
    // file is named beside it.
    const Case cases[] = {
        {R"("controllerFile": "Missing")",
         "animation controller 'Missing' not found: no readable file '" + scenesDir +
             "/animations/Missing.json'"},
        {R"("controllerFile": "Broken")", "/animations/Broken.json': state 'Idle': uses clip "
                                          "'Gone'"},
        {R"("controllerFile": "NotJson")", "/animations/NotJson.json': line 1"},
        {R"("controllerFile": "../Door")", "expected a controller name"},
        {R"("controller": {"states": {"Idle": {}}}, "controllerFile": "Broken")", "not both"},
    };
    for (const Case& c : cases) {
        std::string error = LoadError(R"({"scene": "T", "root": [{"name": "Door",
            "components": [{"type": "Animator", )" +
                                      c.fields + "}]}]}");
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
