/*
 * Puts one pressable control in a scene built from JSON strings and checks its state, its tint and
 * the presses it received. A test loads the scene, steps the engine once so the control settles,
 * queues pointer events, then steps again, because queued events take effect during a step. The
 * state is read from the PressProbe, while the colour is read from the TestBox on the same object.
 * The parameterised suite covers which combinations of flags and groups allow a press; the plain
 * tests cover fades, run-time changes, hovering and hiding.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/engine/ui/ui_test_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

using State = Selectable::State;

// Fades are float arithmetic, so the channels are compared within 1e-4 instead of exactly.
void ExpectColor(Color got, Color want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-4f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-4f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-4f) << what;
    EXPECT_NEAR(got.a, want.a, 1e-4f) << what;
}

// The group fills 1080 by 1920, so it covers the control inside it. Both groupFields and children
// go in as raw JSON: fields without a leading comma, children as a comma-separated list. Empty
// groupFields leave the group at its defaults.
std::string Group(const std::string& name, const std::string& groupFields,
                  const std::string& children) {
    return "{\"name\": \"" + name + "\", " + At(0, 0, 1080, 1920) +
           ", \"components\": [{\"type\": \"CanvasGroup\"" +
           (groupFields.empty() ? "" : ", " + groupFields) + "}], \"children\": [" + children +
           "]}";
}

struct InteractCase {
    const char* name;
    std::string scene; // a control at "…/C" covering (0, 0)-(200, 200)
    bool interactable;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure prints the case as raw bytes.
void PrintTo(const InteractCase& c, std::ostream* os) {
    *os << c.name;
}

class InteractTest : public UiFixture, public ::testing::WithParamInterface<InteractCase> {};

TEST_P(InteractTest, NonInteractableControlIgnoresPressesAndLooksDisabled) {
    LoadInline(GetParam().scene);
    Step();
    // Looked up by type because the path differs between cases: C, G/C or Outer/Inner/C.
    PressProbe* c = engine->FindFirst<PressProbe>();
    ASSERT_TRUE(c);
    auto* box = c->GetObject()->GetComponent<TestBox>();
    EXPECT_EQ(c->IsInteractable(), GetParam().interactable);
    // A single Step has run by now, so a control that starts out disabled must already show its
    // full disabled colour.
    if (!GetParam().interactable) {
        EXPECT_EQ(c->CurrentState(), State::Disabled);
        ExpectColor(box->Tint(), c->disabledColor, "tint");
    }
    Down(100, {100, 100});
    Step();
    // The probe notes a press whatever Button does with it, so a count of 0 means the event never
    // reached the handler.
    EXPECT_EQ(c->Count("down"), GetParam().interactable ? 1 : 0);
    EXPECT_EQ(c->CurrentState(), GetParam().interactable ? State::Pressed : State::Disabled);
    Up(100, {100, 100});
    Step();
    EXPECT_EQ(c->clicks, GetParam().interactable ? 1 : 0);
}

const std::string control = Control("C", 0, 0, 200, 200);

// Inner sets nothing in OuterGroupForbids, so the outer refusal still reaches the control; with
// ignoreParentGroups on Inner it no longer does. The names become test name suffixes, so they must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rules, InteractTest,
    ::testing::Values(
        InteractCase{"Plain", SceneOf(control), true},
        InteractCase{"OwnFlagOff", SceneOf(Control("C", 0, 0, 200, 200, "\"interactable\": false")),
                     false},
        InteractCase{"GroupForbids", SceneOf(Group("G", "\"interactable\": false", control)),
                     false},
        InteractCase{
            "OuterGroupForbids",
            SceneOf(Group("Outer", "\"interactable\": false", Group("Inner", "", control))), false},
        InteractCase{"InnerGroupIgnoresItsParents",
                     SceneOf(Group("Outer", "\"interactable\": false",
                                   Group("Inner", "\"ignoreParentGroups\": true", control))),
                     true}),
    [](const ::testing::TestParamInfo<InteractCase>& i) { return std::string(i.param.name); });

class SelectableTest : public UiFixture {};

TEST_F(SelectableTest, TintFadesToPressedColorOverFadeDuration) {
    LoadInline(SceneOf(Control("C", 0, 0, 200, 200,
                               "\"pressedColor\": [0.5, 0.25, 0, 1], \"fadeDuration\": 0.1")));
    // Half of fadeDuration: the step that handles the press already moves the fade to 0.05 / 0.1 =
    // 0.5, and the next one completes it.
    const float dt = 0.05f;
    Step(dt);
    PressProbe* c = Probe("C");
    auto* box = c->GetObject()->GetComponent<TestBox>();
    ExpectColor(box->Tint(), c->normalColor, "before");
    Down(100, {100, 100});
    Step(dt);
    EXPECT_EQ(c->CurrentState(), State::Pressed);
    ExpectColor(box->Tint(), Color::Lerp(c->normalColor, c->pressedColor, 0.5f), "half way");
    Step(dt);
    ExpectColor(box->Tint(), c->pressedColor, "after fadeDuration");
    // Brings the hold to 0.25 s, far past the fade, to show that the tint does not overshoot or
    // drift.
    Step(dt, 3);
    ExpectColor(box->Tint(), c->pressedColor, "held");

    // Let go: the press selected it, so it settles on the selected colour.
    Up(100, {100, 100});
    Step(dt, 2);
    EXPECT_EQ(c->CurrentState(), State::Selected);
    ExpectColor(box->Tint(), c->selectedColor, "released");
}

TEST_F(SelectableTest, FadesRunInUnscaledTime) {
    LoadInline(SceneOf(Control("C", 0, 0, 200, 200, "\"pressedColor\": [0, 0, 0, 1]")));
    // Scaled time now stands still, so a fade that used it would stay on its starting colour.
    engine->SetTimeScale(0);
    Step(0.05f);
    Down(100, {100, 100});
    // The scene gives no fadeDuration, so the default fade has to finish within these two steps,
    // 0.1 s.
    Step(0.05f, 2);
    ExpectColor(Probe("C")->GetObject()->GetComponent<TestBox>()->Tint(), {0, 0, 0, 1},
                "paused game");
}

TEST_F(SelectableTest, GroupTurnedOffAtRunTimeDisablesAndBackRestores) {
    LoadInline(SceneOf(Group("G", "", control)));
    Step();
    auto* group = Find("G")->GetComponent<CanvasGroup>();
    PressProbe* c = Probe("G/C");
    group->SetInteractable(false);
    Step();
    EXPECT_EQ(c->CurrentState(), State::Disabled);
    // Press and release are queued together and handled in one step; nothing may be recorded,
    // neither down, up nor click.
    Down(100, {100, 100});
    Up(100, {100, 100});
    Step();
    EXPECT_TRUE(c->seen.empty());

    group->SetInteractable(true);
    Step();
    // Normal, not Selected: the press made while the group was off left no trace.
    EXPECT_EQ(c->CurrentState(), State::Normal);
    Down(100, {100, 100});
    Step();
    EXPECT_EQ(c->Count("down"), 1);
}

TEST_F(SelectableTest, MouseOverHighlights) {
    LoadInline(SceneOf(control));
    Step();
    PressProbe* c = Probe("C");
    Move(0, {100, 100});
    Step();
    EXPECT_EQ(c->CurrentState(), State::Highlighted);
    // Outside the control, which ends at (200, 200).
    Move(0, {600, 600});
    Step();
    EXPECT_EQ(c->CurrentState(), State::Normal);
}

TEST_F(SelectableTest, HiddenWhileHeldForgetsThePress) {
    LoadInline(SceneOf(control));
    Step();
    PressProbe* c = Probe("C");
    Down(100, {100, 100});
    Step();
    ASSERT_TRUE(c->IsPressed());
    // Hidden before the release is queued, so the release is handled while the control is
    // inactive.
    c->GetObject()->SetActive(false);
    Up(100, {100, 100});
    Step();
    EXPECT_EQ(c->Count("up"), 0); // it was not there to hear it
    EXPECT_EQ(c->clicks, 0);
    c->GetObject()->SetActive(true);
    Step();
    // The pointer is already up and no further release will come, so a remembered press would
    // leave the control stuck.
    EXPECT_FALSE(c->IsPressed());
    EXPECT_NE(c->CurrentState(), State::Pressed);
}

} // namespace
