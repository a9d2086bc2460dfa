/*
 * Drives the UI with touch, pointer and key events and checks which control hears of them, in
 * which frame, and whether a click comes of it. A test loads a scene built from text snippets,
 * steps once to settle it, queues events and steps again; the events take effect in that next
 * step, not when they are queued. Each PressProbe records what reached it in "seen" and counts its
 * clicks, while the engine's input state and the event system are asked for the same press from
 * their side. The parameterised suites run one fixed press against many scenes or many ways of
 * ending it.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/engine/ui/ui_test_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

using Type = PlatformEvent::Type;

class EventSystemTest : public UiFixture {};

TEST_F(EventSystemTest, TwoTouchesInOneFramePressTwoControlsInThatFrame) {
    // A covers x 0 to 200 and B covers x 400 to 600, both from y 0 to 200, so the two fingers at
    // (100, 100) and (500, 100) each land on one control only.
    LoadInline(SceneOf(Control("A", 0, 0, 200, 200) + "," + Control("B", 400, 0, 200, 200)));
    Step();
    Down(100, {100, 100});
    Down(101, {500, 100});
    Step();
    // Taken after the step, so it is the number of the frame that handled both presses. Neither
    // press may be put off to the next frame.
    int pressFrame = Frame();
    PressProbe* a = Probe("A");
    PressProbe* b = Probe("B");
    // Exactly one entry each: it guards the indexing below and shows that no control heard the
    // other finger.
    ASSERT_EQ(a->seen.size(), 1u);
    ASSERT_EQ(b->seen.size(), 1u);
    EXPECT_EQ(a->seen[0].what, "down");
    EXPECT_EQ(a->seen[0].pointerId, 100);
    EXPECT_EQ(a->seen[0].frame, pressFrame);
    EXPECT_EQ(b->seen[0].what, "down");
    EXPECT_EQ(b->seen[0].pointerId, 101);
    EXPECT_EQ(b->seen[0].frame, pressFrame);
    EXPECT_EQ(a->CurrentState(), Selectable::State::Pressed);
    EXPECT_EQ(b->CurrentState(), Selectable::State::Pressed);

    // Lifting one finger releases only its own control.
    Up(101, {500, 100});
    Step();
    EXPECT_EQ(a->Count("up"), 0);
    EXPECT_EQ(b->Count("up"), 1);
    EXPECT_EQ(b->clicks, 1);
    EXPECT_EQ(a->CurrentState(), Selectable::State::Pressed);
    Up(100, {100, 100});
    Step();
    EXPECT_EQ(a->clicks, 1);
}

TEST_F(EventSystemTest, PrimaryPointerIsDownOnlyInTheFrameItWentDown) {
    LoadInline(SceneOf(Control("A", 0, 0, 200, 200)));
    Step();
    const Input& input = engine->GetInput();
    // Pointer 0 is the one that also drives the whole-screen mouse button state read through
    // Input.
    Down(0, {100, 100});
    Step();
    PressProbe* a = Probe("A");
    ASSERT_EQ(a->Count("down"), 1);
    // The control hears of the press in the same frame the whole-screen state shows it.
    EXPECT_TRUE(a->seen[0].primaryDownThisFrame);
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_TRUE(input.GetMouseButton(0));
    // No event is queued for this step. The "went down" flag must clear by itself after one frame
    // while the button still counts as held.
    Step();
    EXPECT_FALSE(input.GetMouseButtonDown(0));
    EXPECT_TRUE(input.GetMouseButton(0));
    EXPECT_TRUE(events->IsPointerDown(0));
    Up(0, {100, 100});
    Step();
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    EXPECT_FALSE(input.GetMouseButton(0));
    EXPECT_FALSE(events->IsPointerDown(0));
    // The release flag likewise lasts for a single frame, and the idle frame must bring the
    // control no second "up".
    Step();
    EXPECT_FALSE(input.GetMouseButtonUp(0));
    EXPECT_EQ(a->Count("up"), 1);
    EXPECT_EQ(a->clicks, 1);
}

struct OverlapCase {
    const char* name;
    std::string scene;
    const char* pressed; // the control that must get the press at (150, 150)
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.name;
}

// UiFixture is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second ::testing::Test base.
class TopmostTest : public UiFixture, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(TopmostTest, TopmostControlGetsThePress) {
    LoadInline(GetParam().scene);
    Step();
    Down(100, {150, 150});
    Step();
    // Looking through all probes by object name works at any depth: depending on the case a
    // control is at the root, inside a wrapper or a child of the other one.
    for (const char* name : {"Below", "Above"}) {
        PressProbe* p = nullptr;
        for (PressProbe* q : engine->FindAll<PressProbe>()) {
            if (q->GetObject()->Name() == name) {
                p = q;
            }
        }
        ASSERT_TRUE(p) << name;
        // The control that loses must hear nothing at all, so a press is never shared between
        // overlapping controls.
        EXPECT_EQ(p->Count("down"), std::string(name) == GetParam().pressed ? 1 : 0) << name;
    }
}

// Below spans 0 to 300 and Above 100 to 400 on both axes. They overlap from 100 to 300, which
// holds the press at (150, 150).
const std::string below = Control("Below", 0, 0, 300, 300);
const std::string above = Control("Above", 100, 100, 300, 300);

// Wrapper objects sit at (0, 0), so the controls inside them keep the same screen positions in
// every case. In the raycastTarget case Above still has a PressProbe; the press passes it by
// because its graphic can't be hit.
INSTANTIATE_TEST_SUITE_P(
    Overlaps, TopmostTest,
    ::testing::Values(
        OverlapCase{"LaterSiblingDrawsOnTop", SceneOf(below + "," + above), "Above"},
        OverlapCase{"ChildDrawsOverItsParent",
                    SceneOf("{\"name\": \"Below\", " + At(0, 0, 300, 300) +
                            ", \"components\": [{\"type\": \"TestBox\"}, {\"type\": "
                            "\"PressProbe\"}], \"children\": [" +
                            Control("Above", 100, 100, 300, 300) + "]}"),
                    "Above"},
        OverlapCase{"OverrideSortingLiftsAnEarlierCanvas",
                    SceneOf("{\"name\": \"Pop\", \"components\": [{\"type\": \"Canvas\", "
                            "\"overrideSorting\": true, \"sortingOrder\": 5}], " +
                            At(0, 0, 1080, 1920) + ", \"children\": [" +
                            Control("Below", 0, 0, 300, 300) + "]}," + above),
                    "Below"},
        OverlapCase{"GraphicThatIsNoRaycastTargetLetsPressesThrough",
                    SceneOf(below + ",{\"name\": \"Above\", " + At(100, 100, 300, 300) +
                            ", \"components\": [{\"type\": \"TestBox\", \"raycastTarget\": "
                            "false}, {\"type\": \"PressProbe\"}]}"),
                    "Below"},
        OverlapCase{"GroupThatBlocksNoRaycastsLetsPressesThrough",
                    SceneOf(below +
                            ",{\"name\": \"Group\", \"components\": [{\"type\": "
                            "\"CanvasGroup\", \"blocksRaycasts\": false}], " +
                            At(0, 0, 1080, 1920) + ", \"children\": [" + above + "]}"),
                    "Below"}),
    [](const ::testing::TestParamInfo<OverlapCase>& i) { return std::string(i.param.name); });

struct ReleaseCase {
    const char* name;
    // Sent in this order and all handled within one step, so a move and the release after it can
    // fall in the same frame.
    std::vector<PlatformEvent> after; // events after the press on A at (100, 100)
    int clicksOnA;
};
void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

class ReleaseTest : public UiFixture, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTest, ClickOnlyWhenReleasedOverThePressedControl) {
    LoadInline(SceneOf(Control("A", 0, 0, 200, 200) + "," + Control("B", 400, 0, 200, 200)));
    Step();
    Down(100, {100, 100});
    Step();
    for (const PlatformEvent& e : GetParam().after) {
        engine->QueueEvent(e);
    }
    Step();
    PressProbe* a = Probe("A");
    PressProbe* b = Probe("B");
    // A press ends with exactly one "up" wherever the finger is lifted, and also when the app is
    // paused and no release event ever comes. Otherwise the control would stay pressed.
    EXPECT_EQ(a->Count("up"), 1);
    EXPECT_EQ(a->Count("click"), GetParam().clicksOnA);
    EXPECT_EQ(a->clicks, GetParam().clicksOnA);
    // The press belongs to A until it ends. B hears nothing, even when the finger is lifted over
    // it.
    EXPECT_TRUE(b->seen.empty());
    EXPECT_FALSE(events->IsPointerDown(100));
}

// The id 100 must match the finger the test pressed with; under another id these events would not
// end that press.
PlatformEvent P(Type t, Vec2 at) {
    return PlatformEvent::Pointer(t, 100, at);
}

// (150, 150) and (20, 20) are on A, (500, 100) is on B and (700, 700) is on neither. Leaving A
// does not cancel the press: only the place of the release decides about the click.
INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseTest,
    ::testing::Values(ReleaseCase{"OverTheSameControl", {P(Type::PointerUp, {150, 150})}, 1},
                      ReleaseCase{"BackOverItAfterLeaving",
                                  {P(Type::PointerMove, {700, 700}), P(Type::PointerUp, {20, 20})},
                                  1},
                      ReleaseCase{
                          "OverAnotherControl",
                          {P(Type::PointerMove, {500, 100}), P(Type::PointerUp, {500, 100})},
                          0},
                      ReleaseCase{"OverNothing", {P(Type::PointerUp, {700, 700})}, 0},
                      ReleaseCase{"FocusLost", {PlatformEvent::Simple(Type::Pause)}, 0}),
    [](const ::testing::TestParamInfo<ReleaseCase>& i) { return std::string(i.param.name); });

TEST_F(EventSystemTest, ArrowsMoveTheSelectionAndEnterSubmitsIt) {
    // TL TR
    // BL BR (BR is not interactable)
    LoadInline(SceneOf(Control("TL", 100, 100, 200, 200) + "," + Control("TR", 500, 100, 200, 200) +
                       "," + Control("BL", 100, 500, 200, 200) + "," +
                       Control("BR", 500, 500, 200, 200, "\"interactable\": false")));
    Step();
    struct Move {
        const char* key;
        const char* selected;
    };
    // The rows depend on each other, since each key starts from the selection the row before left.
    // Don't reorder them or drop one alone.
    const Move moves[] = {
        {"ArrowDown", "TL"},  // nothing selected yet: the first control
        {"ArrowRight", "TR"}, //
        {"ArrowDown", "BL"},  // BR is skipped; BL is the only control below
        {"ArrowUp", "TL"},    //
        {"ArrowLeft", "TL"},  // nothing there: stays
        {"Tab", "TR"},        // scene order
        {"Tab", "BL"},        //
        {"Tab", "TL"},        // wraps, skipping BR
    };
    for (const Move& m : moves) {
        Tap(m.key);
        Step();
        ASSERT_TRUE(events->CurrentSelected()) << m.key;
        EXPECT_EQ(events->CurrentSelected()->Name(), m.selected) << m.key;
    }
    PressProbe* tl = Probe("TL");
    // The last Tab came back to TL. TR was selected on the way and must have returned to its
    // normal look.
    EXPECT_EQ(tl->CurrentState(), Selectable::State::Selected);
    EXPECT_EQ(Probe("TR")->CurrentState(), Selectable::State::Normal);

    for (const char* submit : {"Enter", "Space", "NumpadEnter"}) {
        Tap(submit);
        Step();
    }
    EXPECT_EQ(tl->clicks, 3);
    EXPECT_EQ(tl->CurrentState(), Selectable::State::Pressed); // the submit shows briefly
    // 0.2 seconds are enough for the brief pressed look to end and the selected look to return.
    Step(0.2f);
    EXPECT_EQ(tl->CurrentState(), Selectable::State::Selected);

    // A held key repeats its down event: that is no new submit.
    Key(Type::KeyDown, "Enter");
    // The second down has no key-up before it, as when a key is held. Clicks go from 3 to 4, not
    // to 5.
    Key(Type::KeyDown, "Enter");
    Step();
    Key(Type::KeyUp, "Enter");
    Step();
    EXPECT_EQ(tl->clicks, 4);
    EXPECT_TRUE(Probe("BR")->seen.empty());
}

TEST_F(EventSystemTest, PressElsewhereDropsTheSelection) {
    LoadInline(SceneOf(Control("A", 0, 0, 200, 200) + "," + Control("B", 400, 0, 200, 200)));
    Step();
    Down(0, {100, 100});
    Up(0, {100, 100});
    Step();
    ASSERT_TRUE(events->CurrentSelected());
    EXPECT_EQ(events->CurrentSelected()->Name(), "A");
    // (800, 800) lies outside both controls. A press and its release in one frame still count as a
    // full press, here one that lands on nothing.
    Down(0, {800, 800});
    Up(0, {800, 800});
    Step();
    EXPECT_EQ(events->CurrentSelected(), nullptr);
}

} // namespace
