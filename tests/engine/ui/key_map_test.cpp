#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/key_label.hpp"
#include "engine/ui/key_map.hpp"
#include "tests/engine/ui/ui_test_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

using Type = PlatformEvent::Type;

std::string Keys(const std::string& bindings) {
    return "{\"name\": \"Keys\", \"components\": [{\"type\": \"KeyMap\", \"bindings\": [" +
           bindings + "]}]}";
}

std::string Players(const std::string& p1Fields = "") {
    return "{\"name\": \"Canvas\", " + At(0, 0, 1080, 1920) + ", \"children\": [" +
           Control("P1", 0, 1500, 500, 400, p1Fields) + "," + Control("P2", 580, 0, 500, 400) +
           "]}";
}

const std::string bothKeys = Keys(R"({"key": "KeyA", "target": "Canvas/P1"},
                                    {"key": "KeyL", "target": "Canvas/P2"})");

class KeyMapTest : public UiFixture {};

TEST_F(KeyMapTest, KeyDownPressesTheNamedControlAndKeyUpClicksIt) {
    LoadInline(SceneOf(Players() + "," + bothKeys));
    Step();
    PressProbe* p1 = Probe("Canvas/P1");
    PressProbe* p2 = Probe("Canvas/P2");
    Key(Type::KeyDown, "KeyA");
    Step();
    ASSERT_EQ(p1->seen.size(), 1u);
    EXPECT_EQ(p1->seen[0].what, "down");
    EXPECT_EQ(p1->seen[0].frame, Frame());
    EXPECT_TRUE(p1->seen[0].fromKey);
    EXPECT_GE(p1->seen[0].pointerId, EventSystem::FirstKeyPointerId);
    EXPECT_EQ(p1->CurrentState(), Selectable::State::Pressed);
    EXPECT_TRUE(p2->seen.empty());

    // A held key repeats its down event; the control stays pressed once.
    Key(Type::KeyDown, "KeyA");
    Step();
    EXPECT_EQ(p1->Count("down"), 1);

    Key(Type::KeyUp, "KeyA");
    Step();
    EXPECT_EQ(p1->Count("up"), 1);
    EXPECT_EQ(p1->clicks, 1);
    // A shortcut is no keyboard navigation: the selection stays where it was.
    EXPECT_EQ(events->CurrentSelected(), nullptr);
}

TEST_F(KeyMapTest, TwoKeysInOneFramePressBothControls) {
    LoadInline(SceneOf(Players() + "," + bothKeys));
    Step();
    Key(Type::KeyDown, "KeyA");
    Key(Type::KeyDown, "KeyL");
    Step();
    PressProbe* p1 = Probe("Canvas/P1");
    PressProbe* p2 = Probe("Canvas/P2");
    ASSERT_EQ(p1->Count("down"), 1);
    ASSERT_EQ(p2->Count("down"), 1);
    EXPECT_EQ(p1->seen[0].frame, p2->seen[0].frame);
    EXPECT_NE(p1->seen[0].pointerId, p2->seen[0].pointerId);
    Key(Type::KeyUp, "KeyL");
    Step();
    EXPECT_EQ(p1->Count("up"), 0);
    EXPECT_EQ(p2->clicks, 1);
}

TEST_F(KeyMapTest, KeyOnNonInteractableControlPressesNothing) {
    LoadInline(SceneOf(Players("\"interactable\": false") + "," + bothKeys));
    Step();
    LogCapture log;
    Key(Type::KeyDown, "KeyA");
    Key(Type::KeyUp, "KeyA");
    Step();
    EXPECT_TRUE(Probe("Canvas/P1")->seen.empty());
    EXPECT_TRUE(log.Lines().empty()); // an off control is normal, not a mistake
}

TEST_F(KeyMapTest, KeyOnObjectWithoutControlIsLogged) {
    LoadInline(SceneOf(Players() + ",{\"name\": \"Label\"}," +
                       Keys(R"({"key": "KeyA", "target": "Label"})")));
    Step();
    LogCapture log;
    Key(Type::KeyDown, "KeyA");
    Step();
    EXPECT_TRUE(log.Contains("'Label'")) << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(log.Contains("no control to press"));
}

TEST_F(KeyMapTest, BadBindingsNameTheFix) {
    struct Bad {
        std::string bindings;
        const char* message;
    };
    const Bad cases[] = {
        {R"({"key": "KeyA", "target": "Canvas/Nobody"})", "Canvas/Nobody"},
        {R"({"key": "KeyA"})", "\"target\""},
        {R"({"target": "Canvas/P1"})", "\"key\""},
        {R"("KeyA")", "\"key\""},
    };
    for (const Bad& b : cases) {
        std::string error = LoadError(SceneOf(Players() + "," + Keys(b.bindings)));
        EXPECT_NE(error.find(b.message), std::string::npos) << b.bindings << ": " << error;
    }
}

TEST_F(KeyMapTest, BindInCodeWorksLikeTheSceneField) {
    LoadInline(SceneOf(Players() + ",{\"name\": \"Keys\"}"));
    Step();
    Find("Keys")->AddComponent<KeyMap>()->Bind("Space", Find("Canvas/P2"));
    Tap("Space");
    Step();
    EXPECT_EQ(Probe("Canvas/P2")->clicks, 1);
}

// Keys named beside their controls: a KeyLabel's "keys" inside (or, with "presses", beside)
// the control, bound in the nearest KeyMap above. `p1Hint` goes inside P1, `p2Hint` beside
// P2; `more` adds roots.
std::string KeysBeside(const std::string& p1Hint, const std::string& p2Hint,
                       const std::string& canvasMap = R"({"type": "KeyMap"})",
                       const std::string& more = "") {
    auto control = [](const std::string& name, float x, float y, const std::string& children) {
        return "{\"name\": \"" + name + "\", " + At(x, y, 500, 400) +
               ", \"components\": [{\"type\": \"TestBox\"}, {\"type\": \"PressProbe\"}]" +
               (children.empty() ? "" : ", \"children\": [" + children + "]") + "}";
    };
    return SceneOf("{\"name\": \"Canvas\", " + At(0, 0, 1080, 1920) + ", \"components\": [" +
                   canvasMap + "], \"children\": [" + control("P1", 0, 1500, p1Hint) + "," +
                   control("P2", 580, 0, "") + (p2Hint.empty() ? "" : "," + p2Hint) + "]}" +
                   (more.empty() ? "" : "," + more));
}

std::string Hint(const std::string& name, const std::string& fields) {
    return "{\"name\": \"" + name + "\", \"components\": [{\"type\": \"KeyLabel\"" +
           (fields.empty() ? "" : ", " + fields) + "}]}";
}

const std::string p2Beside = Hint("P2Keys", R"("keys": ["KeyL"], "presses": "../P2")");

TEST_F(KeyMapTest, KeysNamedBesideAControlPressIt) {
    LogCapture log;
    LoadInline(KeysBeside(Hint("Keys", R"("keys": ["KeyQ", "Pad1West"])"), p2Beside));
    Step();
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    Tap("KeyQ");
    Step();
    EXPECT_EQ(Probe("Canvas/P1")->clicks, 1);
    Tap("Pad1West"); // bound here, so it presses P1 instead of moving as a d-pad would
    Step();
    EXPECT_EQ(Probe("Canvas/P1")->clicks, 2);
    Tap("KeyL");
    Step();
    EXPECT_EQ(Probe("Canvas/P2")->clicks, 1);
    EXPECT_EQ(Probe("Canvas/P1")->clicks, 2);
}

// Two pop-ups, each its own scope, show Escape on their buttons; the map on Canvas binds
// Escape to P2 beneath them. Nothing is a mistake, and Escape presses what a tap would reach.
TEST_F(KeyMapTest, EachPopUpIsAScopeOfItsOwn) {
    auto popUp = [](const std::string& name, bool open) {
        return "{\"name\": \"" + name + "\", \"active\": " + (open ? "true" : "false") + ", " +
               At(0, 0, 1080, 1920) +
               ", \"components\": [{\"type\": \"KeyMap\"}], \"children\": [{\"name\": \"Dim\", " +
               At(0, 0, 1080, 1920) + ", \"components\": [{\"type\": \"TestBox\"}]}, " +
               "{\"name\": \"Close\", " + At(340, 860, 400, 200) +
               ", \"components\": [{\"type\": \"TestBox\"}, {\"type\": \"PressProbe\"}], " +
               "\"children\": [" + Hint("Keys", R"("keys": ["Escape"])") + "]}]}";
    };
    LogCapture log;
    LoadInline(KeysBeside(
        "", "", R"({"type": "KeyMap", "bindings": [{"key": "Escape", "target": "Canvas/P2"}]})",
        popUp("Help", true) + "," + popUp("Settings", false)));
    Step();
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    Tap("Escape");
    Step();
    EXPECT_EQ(Probe("Help/Close")->clicks, 1);
    EXPECT_EQ(Probe("Canvas/P2")->clicks, 0) << "under the open pop-up";
    Find("Help")->SetActive(false);
    Step();
    Tap("Escape");
    Step();
    EXPECT_EQ(Probe("Canvas/P2")->clicks, 1);
}

// Mistakes in keys are said once when the scene loads, naming the place and the fix; the
// scene still loads, and every other key still works.
TEST_F(KeyMapTest, KeyMistakesAreSaidAndTheSceneStillLoads) {
    struct Mistake {
        const char* name;
        std::string p1Hint;
        std::string canvasMap;
        std::string said;
        int p1Clicks; // after KeyQ
    };
    const std::string map = R"({"type": "KeyMap"})";
    const Mistake cases[] = {
        {"an unknown key beside a button", Hint("Keys", R"("keys": ["KeyQQ", "KeyQ"])"), map,
         "KeyLabel at 'Canvas/P1/Keys': \"keys\" names 'KeyQQ', which is no key code", 1},
        {"an unknown key in the map", Hint("Keys", R"("keys": ["KeyQ"])"),
         R"({"type": "KeyMap", "bindings": [{"key": "keyq", "target": "Canvas/P1"}]})",
         "KeyMap at 'Canvas': key 'keyq' is no key code", 1},
        {"a key bound twice to one button", Hint("Keys", R"("keys": ["KeyQ"])"),
         R"({"type": "KeyMap", "bindings": [{"key": "KeyQ", "target": "Canvas/P1"}]})",
         "key 'KeyQ' is bound twice to 'Canvas/P1'", 1},
        {"one key shown for two buttons",
         Hint("Keys", R"("keys": ["KeyQ"])") + "," +
             Hint("Again", R"("keys": ["KeyQ"], "presses": "Canvas/P2")"),
         map,
         "key 'KeyQ' is shown for both 'Canvas/P1' (named beside it at 'Canvas/P1/Keys') and "
         "'Canvas/P2' (named beside it at 'Canvas/P1/Again')",
         1},
        {"a hint with no key", Hint("Keys", R"("keys": [])"), map,
         "KeyLabel at 'Canvas/P1/Keys': names no key", 0},
    };
    for (const Mistake& m : cases) {
        SCOPED_TRACE(m.name);
        LogCapture log;
        LoadInline(KeysBeside(m.p1Hint, p2Beside, m.canvasMap));
        Step();
        EXPECT_TRUE(log.Contains(m.said)) << ::testing::PrintToString(log.Lines());
        EXPECT_EQ(log.Lines().size(), 1u) << "said once: " << ::testing::PrintToString(log.Lines());
        Tap("KeyQ");
        Step();
        Tap("KeyL");
        Step();
        EXPECT_EQ(Probe("Canvas/P1")->clicks, m.p1Clicks) << "pressed once per tap";
        EXPECT_EQ(Probe("Canvas/P2")->clicks, 1);
    }
}

// Keys where nothing can take them: a label with no control above it, or with no KeyMap.
TEST_F(KeyMapTest, KeysThatCannotBeBoundAreSaid) {
    struct Case {
        std::string scene;
        const char* said;
    };
    const Case cases[] = {
        {KeysBeside("", p2Beside, R"({"type": "KeyMap"})", Hint("Lost", R"("keys": ["KeyQ"])")),
         "KeyLabel at 'Lost': no control above it"},
        {KeysBeside(Hint("Keys", R"("keys": ["KeyQ"])"), "", R"({"type": "TestBox"})"),
         "KeyLabel at 'Canvas/P1/Keys': no KeyMap above it"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        LoadInline(c.scene);
        Step();
        EXPECT_TRUE(log.Contains(c.said)) << ::testing::PrintToString(log.Lines());
        Tap("KeyQ");
        Step();
        EXPECT_EQ(Probe("Canvas/P1")->clicks, 0);
    }
    // A path that leads nowhere is a broken file, like any other path.
    EXPECT_NE(
        LoadError(KeysBeside("", Hint("P2Keys", R"("keys": ["KeyL"], "presses": "../Nobody")")))
            .find("field 'presses' names '../Nobody'"),
        std::string::npos);
    EXPECT_NE(
        LoadError(KeysBeside(Hint("Keys", R"("keys": "KeyQ")"), "")).find("an array of key codes"),
        std::string::npos);
}

// A pop-up over the two controls: its dim layer covers the whole screen, its own button sits
// in the middle. Above it all, optionally, a curtain drawn on a later canvas.
std::string PopUpOver(bool popUpOpen, bool curtain, const std::string& dimFields = "") {
    std::string roots =
        Players() + ",{\"name\": \"PopUp\", \"active\": " + (popUpOpen ? "true" : "false") + ", " +
        At(0, 0, 1080, 1920) + ", \"children\": [{\"name\": \"Dim\", " + At(0, 0, 1080, 1920) +
        ", \"components\": [{\"type\": \"TestBox\"" + (dimFields.empty() ? "" : ", " + dimFields) +
        "}]}," + Control("Close", 340, 860, 400, 200) + "]}";
    if (curtain) {
        roots += ",{\"name\": \"Curtain\", " + At(0, 0, 1080, 1920) +
                 ", \"components\": [{\"type\": \"Canvas\", \"overrideSorting\": true, "
                 "\"sortingOrder\": 50}, {\"type\": \"TestBox\"}]}";
    }
    return SceneOf(roots + "," + Keys(R"({"key": "KeyA", "target": "Canvas/P1"},
                                          {"key": "Escape", "target": "PopUp/Close"},
                                          {"key": "Escape", "target": "Canvas/P2"})"));
}

struct LayerCase {
    const char* name;
    bool popUpOpen;
    bool curtain;
    std::string dimFields;
    int p1Clicks;    // KeyA
    int closeClicks; // Escape: the pop-up's button...
    int p2Clicks;    // ...and the control under it with the same key
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class KeysFollowTheTopLayer : public UiFixture, public ::testing::WithParamInterface<LayerCase> {};

// A key acts only where a tap would: what is drawn above a control and takes presses hides
// it from its keys as well.
TEST_P(KeysFollowTheTopLayer, AKeyReachesOnlyWhatATapCouldReach) {
    const LayerCase& c = GetParam();
    LoadInline(PopUpOver(c.popUpOpen, c.curtain, c.dimFields));
    Step();
    Tap("KeyA");
    Step();
    Tap("Escape");
    Step();
    EXPECT_EQ(Probe("Canvas/P1")->clicks, c.p1Clicks);
    EXPECT_EQ(Probe("Canvas/P2")->clicks, c.p2Clicks);
    EXPECT_EQ(Get<PressProbe>("PopUp/Close") ? Get<PressProbe>("PopUp/Close")->clicks : 0,
              c.closeClicks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysFollowTheTopLayer,
    ::testing::Values(LayerCase{"NothingAbove", false, false, "", 1, 0, 1},
                      LayerCase{"UnderAPopUpOnlyThePopUpAnswers", true, false, "", 0, 1, 0},
                      LayerCase{"ADimThatLetsTapsThroughLetsKeysThrough", true, false,
                                "\"raycastTarget\": false", 1, 1, 1},
                      LayerCase{"BehindACurtainNothingAnswers", true, true, "", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyMapTest, AControlPartlyCoveredStillAnswersItsKey) {
    // A box over the middle of P1 (a label, say) that takes taps itself: P1's free edges still
    // take a finger, so its key still works.
    LoadInline(SceneOf(Players() + ",{\"name\": \"Cover\", " + At(100, 1600, 300, 200) +
                       ", \"components\": [{\"type\": \"TestBox\"}]}," +
                       Keys(R"({"key": "KeyA", "target": "Canvas/P1"})")));
    Step();
    Tap("KeyA");
    Step();
    EXPECT_EQ(Probe("Canvas/P1")->clicks, 1);
}

TEST_F(KeyMapTest, TabAndEnterSkipControlsUnderAPopUp) {
    LoadInline(PopUpOver(true, false));
    Step();
    for (int i = 0; i < 3; ++i) {
        Tap("Tab");
        Step();
        EXPECT_EQ(events->CurrentSelected(), Find("PopUp/Close"));
    }
    // Selected before the pop-up came: Enter no longer reaches it.
    events->SetSelected(Find("Canvas/P1"));
    Tap("Enter");
    Step();
    EXPECT_EQ(Probe("Canvas/P1")->clicks, 0);
}

// The keyboard's focus shows as a ring on the control's own shape; a tap selects without one,
// and the ring leaves with the focus.
TEST_F(KeyMapTest, TheKeyboardFocusShowsARingThatATapDoesNot) {
    LoadInline(SceneOf(Players()));
    Step();
    Graphic* p1 = Get<Graphic>("Canvas/P1");
    Graphic* p2 = Get<Graphic>("Canvas/P2");
    Tap("Tab");
    Step();
    ASSERT_EQ(events->CurrentSelected(), Find("Canvas/P1"));
    EXPECT_TRUE(p1->FocusRing());
    EXPECT_FALSE(p2->FocusRing());
    Tap("Tab");
    Step();
    EXPECT_FALSE(p1->FocusRing());
    EXPECT_TRUE(p2->FocusRing());

    Down(0, {250, 1700});
    Step();
    Up(0, {250, 1700});
    Step();
    EXPECT_EQ(events->CurrentSelected(), Find("Canvas/P1")) << "a tap selects";
    EXPECT_FALSE(p1->FocusRing()) << "but shows no ring";
    EXPECT_FALSE(p2->FocusRing());
}

} // namespace

namespace {

struct NameCase {
    const char* code;
    const char* us;
};

// Without a layout, the names printed on a US keyboard; with one, the layout's names, upper
// case (accented letters too); codes the layout leaves out keep their US names.
TEST(KeyNamesTest, UsNamesWithoutALayoutAndTheLayoutsOwnWithOne) {
    engine::KeyNames::Reset();
    const NameCase cases[] = {{"KeyA", "A"},        {"Digit7", "7"},
                              {"Escape", "Esc"},    {"Enter", "Enter"},
                              {"Space", "Space"},   {"ArrowLeft", "←"},
                              {"Numpad0", "Num 0"}, {"F2", "F2"},
                              {"Semicolon", ";"},   {"NumpadEnter", "Num Enter"}};
    for (const NameCase& c : cases) {
        EXPECT_EQ(engine::KeyNames::Label(c.code), c.us) << c.code;
    }
    const uint32_t before = engine::KeyNames::Version();
    engine::KeyNames::SetLayout({{"KeyQ", "a"}, {"Digit2", "é"}, {"Semicolon", "m"}});
    EXPECT_NE(engine::KeyNames::Version(), before);
    EXPECT_EQ(engine::KeyNames::Label("KeyQ"), "A");
    EXPECT_EQ(engine::KeyNames::Label("Digit2"), "É");
    EXPECT_EQ(engine::KeyNames::Label("Semicolon"), "M");
    EXPECT_EQ(engine::KeyNames::Label("Escape"), "Esc");
    EXPECT_EQ(engine::KeyLabel::Expand("{KeyQ}/{Escape} or {Unclosed"), "A/Esc or {Unclosed");
    engine::KeyNames::Reset();
}

} // namespace
