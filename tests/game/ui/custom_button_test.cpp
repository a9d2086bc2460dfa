/*
 * Drives a CustomButton in an inline scene by pointer, by the Enter key and by direct handler
 * calls, and checks which events it raises, in which frame, and which look it takes on. Scene
 * writes the JSON; Load builds the engine, attaches the event system, the trace and the listeners,
 * then empties the look log, so a test that calls it starts from a settled button. Queued input
 * takes effect in the next Step, after which raised, traces and LookProbe's looks hold what
 * happened. Load has to run before anything that touches button or events.
 */
#include "game/ui/custom_button.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "game/ui/game_ui_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace game {
namespace {

using State = engine::Selectable::State;

// The real control, with every change of look written down.
struct LookProbe : CustomButton {
    FLINCH_COMPONENT(LookProbe, CustomButton)
    struct Look {
        State state;
        bool instant;
        // The frame count at the moment of the change, which lets a test measure a look in frames:
        // a submit in frame 10 with framesPressed 4 must bring the second look in frame 14.
        int frame;
    };
    std::vector<Look> looks;

  protected:
    // Logs first, then forwards both arguments unchanged, so the probe still behaves as the real
    // button does.
    void DoStateTransition(State s, bool instant) override {
        looks.push_back({s, instant, GetEngine().GetTime().frameCount});
        CustomButton::DoStateTransition(s, instant);
    }
};

// A 400 x 400 control at the top-left corner whose press-down hides "DownMark".
std::string Scene(const std::string& buttonType, const std::string& fields,
                  const std::string& groupFields = "") {
    // The fields argument is a run of JSON members without a leading comma; the comma is added
    // here only when there are some.
    std::string button =
        R"({"name": "Half", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],)"
        R"( "pos": [0, 0], "size": [400, 400]}, "components": [{"type": "Image"}, {"type": ")" +
        buttonType + R"(", "m_OnDown": [{"target": "DownMark", "op": "SetActive", "arg": false}])" +
        (fields.empty() ? "" : ", " + fields) + "}]}";
    // Given group fields, the button becomes the child of an object with a CanvasGroup, so a test
    // can forbid input from the parent while the button's own fields stay untouched.
    if (!groupFields.empty()) {
        button = R"({"name": "Group", "components": [{"type": "CanvasGroup", )" + groupFields +
                 R"(}], "children": [)" + button + "]}";
    }
    // DownMark is a root of its own, outside Half and Group, so switching those off does not
    // change its active flag.
    return R"({"scene": "Ui", "root": [)" + button + R"(, {"name": "DownMark"}]})";
}

class CustomButtonTest : public engine::testing::EngineFixture {
  protected:
    std::unique_ptr<engine::EventSystem> events;
    std::vector<std::string> traces;
    std::vector<std::string> raised; // "down@<frame>", "up@<frame>"
    // Borrowed from the loaded scene: null until Load, and not usable once the engine is reset.
    LookProbe* button = nullptr;

    // The order matters: the engine holds a raw pointer to the dispatcher, and the dispatcher was
    // built on the engine. So it is detached first, then destroyed, and the engine goes last.
    void TearDown() override {
        if (engine) {
            engine->SetInputDispatcher(nullptr);
        }
        events.reset();
        engine.reset();
    }

    void Load(const std::string& fields = "", const std::string& groupFields = "") {
        MakeEngine([](engine::Registry& r) {
            engine::RegisterEngineComponents(r);
            RegisterGameUiComponents(r);
            // Registered under its own name so that the scene's JSON can ask for the probe as a
            // component type.
            r.Register<LookProbe>("LookProbe");
        });
        events = std::make_unique<engine::EventSystem>(*engine);
        engine->SetInputDispatcher(events.get());
        engine->trace = [this](float, std::string_view line) { traces.emplace_back(line); };
        LoadInline(Scene("LookProbe", fields, groupFields));
        Step(); // lays out the hit targets
        button = engine->FindFirst<LookProbe>();
        ASSERT_NE(button, nullptr);
        // These listeners join the scene's own m_OnDown entry, so the two ways of listening are
        // seen apart: raised shows the ones added in code, DownMark the one from the scene.
        button->onDown().AddListener([this] { raised.push_back("down@" + FrameText()); });
        button->onUp().AddListener([this] { raised.push_back("up@" + FrameText()); });
        // Drops the looks taken on while loading, so looks[0] is the first change the test itself
        // causes.
        button->looks.clear();
    }

    std::string FrameText() const { return std::to_string(engine->GetTime().frameCount); }
    int Frame() const { return engine->GetTime().frameCount; }
    // Mouse buttons use their own ids; a finger (which never hovers) is id 100.
    void Pointer(engine::PlatformEvent::Type type, engine::PointerButton b, int id = -1) {
        // The point {100, 100} lies inside the 400 x 400 button. Without an explicit id the
        // button's number serves as one, so a down and an up of the same mouse button share their
        // id.
        engine->QueueEvent(engine::PlatformEvent::Pointer(type, id >= 0 ? id : static_cast<int>(b),
                                                          {100, 100}, b));
    }
    std::vector<std::string> Presses() const {
        std::vector<std::string> out;
        for (const std::string& t : traces) {
            // With position 0, rfind can match only at the start: "press Half" is kept, a line
            // with "press " further in is not.
            if (t.rfind("press ", 0) == 0) {
                out.push_back(t);
            }
        }
        return out;
    }
    // A scene without a DownMark among its roots counts as not hidden.
    bool DownMarkHidden() {
        for (auto& root : engine->ActiveScene()->Roots()) {
            if (root->Name() == "DownMark") {
                return !root->ActiveSelf();
            }
        }
        return false;
    }
    // Searches the log rather than the current state, so a pressed look that came and went between
    // two checks is still found.
    bool ShowedPressed() const {
        for (const LookProbe::Look& l : button->looks) {
            if (l.state == State::Pressed) {
                return true;
            }
        }
        return false;
    }
};

struct ButtonCase {
    const char* name;
    engine::PointerButton button;
    bool raises;
};
// GoogleTest finds this overload by argument-dependent lookup and names the case in its messages
// instead of dumping its bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

class PointerButtonTest : public CustomButtonTest,
                          public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(PointerButtonTest, OnlyThePrimaryButtonPressesAndReleases) {
    const ButtonCase& c = GetParam();
    Load();
    Pointer(engine::PlatformEvent::Type::PointerDown, c.button);
    Step();
    const std::string pressFrame = FrameText();
    // The press is reported in its own frame, before any release.
    const std::vector<std::string> down = {"down@" + pressFrame};
    EXPECT_EQ(raised, c.raises ? down : std::vector<std::string>{});
    EXPECT_EQ(DownMarkHidden(), c.raises);
    EXPECT_EQ(Presses() == std::vector<std::string>{"press Half"}, c.raises);
    // Keeps the release out of the press's frame: a press in frame 5 is followed by three steps
    // and the release's own, so the labels read down@5 and up@9.
    Step(1.0f / 60.0f, 3);
    Pointer(engine::PlatformEvent::Type::PointerUp, c.button);
    Step();
    const std::vector<std::string> both = {"down@" + pressFrame, "up@" + FrameText()};
    EXPECT_EQ(raised, c.raises ? both : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PointerButtonTest,
    ::testing::Values(ButtonCase{"Primary", engine::PointerButton::Primary, true},
                      ButtonCase{"Right", engine::PointerButton::Secondary, false},
                      ButtonCase{"Middle", engine::PointerButton::Middle, false}),
    [](const ::testing::TestParamInfo<ButtonCase>& i) { return std::string(i.param.name); });

TEST_F(CustomButtonTest, APressKeepsTheLookAndTheSelection) {
    Load();
    engine::Image* image = Find("Half")->GetComponent<engine::Image>();
    const engine::Color normal = button->StateColor(State::Normal);
    Pointer(engine::PlatformEvent::Type::PointerDown, engine::PointerButton::Primary,
            engine::FirstFingerId);
    // Half a second with the finger still down: only the down event may have come, and a tint
    // fading towards another colour would have had time to move.
    Step(1.0f / 60.0f, 30);
    EXPECT_EQ(raised.size(), 1u);
    EXPECT_FALSE(ShowedPressed());
    EXPECT_NE(button->CurrentState(), State::Pressed);
    EXPECT_FALSE(button->IsSelected());
    EXPECT_EQ(events->CurrentSelected(), nullptr);
    EXPECT_FLOAT_EQ(image->Tint().r, normal.r);
    EXPECT_FLOAT_EQ(image->Tint().a, normal.a);
}

struct OffCase {
    const char* name;
    std::string fields;
    std::string groupFields;
    // For states reached after loading; left empty when the JSON already switches the button off.
    std::function<void(LookProbe&)> switchOff;
};
void PrintTo(const OffCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchedOffTest : public CustomButtonTest, public ::testing::WithParamInterface<OffCase> {};

TEST_P(SwitchedOffTest, RaisesNothingByPointerOrSubmit) {
    const OffCase& c = GetParam();
    Load(c.fields, c.groupFields);
    // An empty std::function tests false, and calling it would throw std::bad_function_call.
    if (c.switchOff) {
        c.switchOff(*button);
    }
    // Switching off may change the look by itself; only what the input causes should count.
    button->looks.clear();
    Pointer(engine::PlatformEvent::Type::PointerDown, engine::PointerButton::Primary);
    Step();
    Pointer(engine::PlatformEvent::Type::PointerUp, engine::PointerButton::Primary);
    Step();
    // The handlers themselves check too, whatever delivers the press.
    engine::PointerEventData primary;
    button->OnPointerDown(primary);
    button->OnPointerUp(primary);
    button->OnSubmit();
    // A third of a second more, so that a delayed event or look would show up as well.
    Step(1.0f / 60.0f, 20);
    EXPECT_TRUE(raised.empty());
    EXPECT_FALSE(DownMarkHidden());
    EXPECT_TRUE(Presses().empty());
    EXPECT_FALSE(ShowedPressed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchedOffTest,
    ::testing::Values(
        OffCase{"NotInteractable", "\"interactable\": false", "", {}},
        OffCase{"MadeNonInteractable", "", "", [](LookProbe& b) { b.SetInteractable(false); }},
        OffCase{"GroupForbids", "", "\"interactable\": false", {}},
        OffCase{"ComponentDisabled", "", "", [](LookProbe& b) { b.SetEnabled(false); }},
        OffCase{"ObjectInactive", "", "", [](LookProbe& b) { b.GetObject()->SetActive(false); }}),
    [](const ::testing::TestParamInfo<OffCase>& i) { return std::string(i.param.name); });

struct SubmitCase {
    const char* name;
    float fadeDuration;
    int framesPressed; // frames stepped after the submit's own before the look comes back
};
void PrintTo(const SubmitCase& c, std::ostream* os) {
    *os << c.name;
}

class SubmitTest : public CustomButtonTest, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(SubmitTest, RaisesDownThenUpAndShowsThePressedLookForTheFadeDuration) {
    const SubmitCase& c = GetParam();
    Load("\"fadeDuration\": " + std::to_string(c.fadeDuration));
    // The Enter key needs a selected control to act on, and being selected is also why the look
    // returns to Selected rather than Normal.
    button->Select();
    Step();
    button->looks.clear();
    // Real time rules the look: a paused game still ends it.
    engine->SetTimeScale(0);
    // 1/32 is exact in binary, so four steps make exactly 0.125 and no rounding shifts the
    // expected frame.
    const float dt = 1.0f / 32.0f;

    engine->QueueEvent(engine::PlatformEvent::Key(engine::PlatformEvent::Type::KeyDown, "Enter"));
    Step(dt);
    const int submitFrame = Frame();
    // Down comes before up within one frame, with no key-up event queued.
    EXPECT_EQ(raised, (std::vector<std::string>{"down@" + FrameText(), "up@" + FrameText()}));
    ASSERT_GE(button->looks.size(), 1u);
    EXPECT_EQ(button->looks[0].state, State::Pressed);
    EXPECT_FALSE(button->looks[0].instant);

    // For Fading, the log holds just the pressed look before each of the four steps, and the
    // fourth step adds the second. With framesPressed 0 the loop is skipped, so both looks must
    // already stand in the submit's own frame.
    for (int i = 0; i < c.framesPressed; ++i) {
        EXPECT_EQ(button->looks.size(), 1u) << "frame " << i;
        Step(dt);
    }
    ASSERT_EQ(button->looks.size(), 2u);
    EXPECT_EQ(button->looks[1].state, State::Selected);
    EXPECT_FALSE(button->looks[1].instant);
    EXPECT_EQ(button->looks[1].frame, submitFrame + c.framesPressed);
    // Ten more frames show that the look comes back once and is not set again.
    Step(dt, 10);
    EXPECT_EQ(button->looks.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Fades, SubmitTest,
    // 0.125 s in steps of 1/32 s: the submit's frame and three more count it down.
    ::testing::Values(SubmitCase{"Fading", 0.125f, 4}, SubmitCase{"NoFade", 0.0f, 0},
                      SubmitCase{"NegativeFade", -1.0f, 0}),
    [](const ::testing::TestParamInfo<SubmitCase>& i) { return std::string(i.param.name); });

TEST_F(CustomButtonTest, RegisteredUnderItsNameWithTheSelectableFields) {
    // Made without Load and without the probe, so the type name has to come from the two register
    // calls; button and events stay null here.
    MakeEngine([](engine::Registry& r) {
        engine::RegisterEngineComponents(r);
        RegisterGameUiComponents(r);
    });
    LoadInline(Scene("CustomButton", "\"interactable\": false, \"fadeDuration\": 0.3"));
    Step();
    engine::Object* half = Find("Half");
    ASSERT_NE(half, nullptr);
    auto* b = half->GetComponent<CustomButton>();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->interactable);
    EXPECT_FLOAT_EQ(b->fadeDuration, 0.3f);
    // The single listener is the scene's m_OnDown entry; Scene wires nothing to the up event.
    EXPECT_EQ(b->onDown().ListenerCount(), 1u);
    EXPECT_EQ(b->onUp().ListenerCount(), 0u);
}

} // namespace
} // namespace game
