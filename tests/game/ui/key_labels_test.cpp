// Key labels on the real scenes: they name the keys of the player's layout, follow a layout
// change, show only where there is a keyboard, and read upright for the person at it.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"

#include "engine/core/key_names.hpp"
#include "engine/ui/key_label.hpp"
#include "engine/ui/text.hpp"
#include "tests/game/match/match_test_support.hpp"
#include "tests/game/menus/menu_test_support.hpp"
#include "tests/game/selection/selection_test_support.hpp"

namespace game::testing {
namespace {

using engine::KeyLabel;
using engine::KeyNames;

std::string TextOf(const KeyLabel* label) {
    engine::Object* o = label->GetObject();
    std::vector<engine::Object*> todo{o};
    while (!todo.empty()) {
        engine::Object* at = todo.back();
        todo.pop_back();
        if (auto* t = at->GetComponent<engine::Text>()) {
            return t->GetText();
        }
        for (int i = 0; i < at->ChildCount(); ++i) {
            todo.push_back(at->Child(i));
        }
    }
    return {};
}

// Every graphic of the badge, the badge's own and its text's, is on (or off).
bool Shown(const KeyLabel* label, bool on) {
    std::vector<engine::Object*> todo{label->GetObject()};
    bool any = false;
    while (!todo.empty()) {
        engine::Object* at = todo.back();
        todo.pop_back();
        for (auto& c : at->Components()) {
            if (c->Is<engine::Graphic>()) {
                any = true;
                if (c->Enabled() != on) {
                    return false;
                }
            }
        }
        for (int i = 0; i < at->ChildCount(); ++i) {
            todo.push_back(at->Child(i));
        }
    }
    return any;
}

class KeyLabelsInTheMenu : public MenuTest {};

// A phone: no keyboard known, so no label shows, until the first key press brings them all.
TEST_F(KeyLabelsInTheMenu, ShowOnlyOnceThereIsAKeyboard) {
    ASSERT_FALSE(KeyNames::KeyboardKnown());
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    const auto labels = engine->FindAll<KeyLabel>();
    ASSERT_GE(labels.size(), 6u) << "the menu's buttons and the keys line";
    for (const KeyLabel* l : labels) {
        EXPECT_TRUE(Shown(l, false)) << l->GetObject()->Path();
    }
    PressKey("ShiftLeft"); // any key, even one that does nothing here
    for (const KeyLabel* l : engine->FindAll<KeyLabel>()) {
        EXPECT_TRUE(Shown(l, true)) << l->GetObject()->Path();
    }
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
}

// An AZERTY keyboard: the key at M's place reads ",", the key that prints M sits where a
// QWERTY keyboard has ";". Labels name what is printed on the keys, and change with the
// layout in the next frame.
TEST_F(KeyLabelsInTheMenu, NameTheKeysOfTheLayoutAndFollowItsChanges) {
    KeyNames::SetKeyboardKnown(true);
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    const auto* sound =
        Get<KeyLabel>("Canvas/MainMenu/AnimationHolder/BottomBar/SoundButton/KeyHint");
    const auto* line = Get<KeyLabel>("Canvas/MainMenu/AnimationHolder/KeysHint");
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(TextOf(sound), "M");
    EXPECT_EQ(TextOf(line), "Keys: 1/2/3 play · M sound · S settings · H help · Esc closes");

    KeyNames::SetLayout({{"KeyQ", "a"},
                         {"KeyA", "q"},
                         {"KeyW", "z"},
                         {"KeyZ", "w"},
                         {"KeyM", ","},
                         {"Semicolon", "m"},
                         {"Digit1", "&"},
                         {"Digit2", "é"},
                         {"Digit3", "\""}});
    Step();
    EXPECT_EQ(TextOf(sound), ",");
    EXPECT_EQ(TextOf(line), "Keys: &/É/\" play · , sound · S settings · H help · Esc closes");
    KeyNames::ClearLayout();
    Step();
    EXPECT_EQ(TextOf(sound), "M");
}

class KeyLabelsInTheMatch : public MatchTest {};

TEST_F(KeyLabelsInTheMatch, PowerUpLabelsFollowTheLayout) {
    KeyNames::SetKeyboardKnown(true);
    KeyNames::SetLayout({{"KeyQ", "a"}, {"KeyW", "z"}});
    ASSERT_TRUE(Begin());
    std::vector<std::string> texts;
    for (const KeyLabel* l : engine->FindAll<KeyLabel>()) {
        texts.push_back(TextOf(l));
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "A"), texts.end()) << "Double Slap";
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Z"), texts.end()) << "Trap";
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Q"), texts.end());
}

// Each key is named once, beside its button: the same words bind it and are what the label
// shows, the keyboard's name or, once a pad is played, the pad's glyph.
TEST_F(KeyLabelsInTheMatch, AKeyNamedBesideAButtonPressesItAndIsItsLabel) {
    KeyNames::SetKeyboardKnown(true);
    KeyNames::SetPad(1, KeyNames::PadStyle::Xbox);
    ASSERT_TRUE(Begin());
    StepTo(p1->timerStartTime + 1.0f);
    struct Case {
        const char* hint;
        const char* key;
        const char* shown;
        const char* traced; // what the key presses, as the trace says it
    };
    const std::string doubleSlap = "Canvas/PowerUpsPlayer1Holder/Attack/DoubleSlap/AnimationHolder";
    const Case cases[] = {
        {"Canvas/MatchMenu/PauseButton/KeyHint", "KeyP", "P", "click Canvas/MatchMenu/PauseButton"},
        {"Canvas/Popups/PausePopup2Players/AnimationHolder/ContinueButton/KeyHint", "KeyP", "Esc/P",
         "click Canvas/Popups/PausePopup2Players/AnimationHolder/ContinueButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        const auto* label = Get<KeyLabel>(c.hint);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(TextOf(label), c.shown);
        EXPECT_TRUE(Shown(label, true));
        const size_t mark = TraceMark();
        PressKey(c.key);
        Step(30); // a pop-up the key opened comes in
        EXPECT_TRUE(TraceHas(c.traced, mark));
    }
    EXPECT_FALSE(Manager()->Paused()) << "paused by P, continued by P";

    // A power-up's hint sits beside its button: "Q" at the keyboard; played from a pad, the
    // same hint shows and answers the pad's button (West: X on Xbox).
    const auto* slap = Get<KeyLabel>(doubleSlap + "/KeyHint");
    ASSERT_NE(slap, nullptr);
    EXPECT_EQ(TextOf(slap), "Q");
    const size_t mark = TraceMark();
    PressKey("Pad1West");
    EXPECT_TRUE(TraceHas("press " + doubleSlap + "/ButtonHolder", mark));
    EXPECT_EQ(TextOf(slap), "X");
    EXPECT_TRUE(Shown(slap, true));
}

// The real main menu with one mistake in its keys: said once as the scene loads, and the
// menu still opens and answers its other keys.
class KeyMistakesInTheMenu : public MenuTest {
  protected:
    std::filesystem::path dir;

    void SetUp() override {
        MenuTest::SetUp();
        char pattern[] = "/tmp/flinch-key-mistakes-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::copy(FLINCH_SCENES_DIR, dir, std::filesystem::copy_options::recursive);
        scenesDir = dir.string();
    }
    void TearDown() override {
        MenuTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    // Replaces the first `from` in the main menu's file with `to`.
    void Change(const std::string& from, const std::string& to) {
        std::ifstream in(dir / "MainScene.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        const size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
        std::ofstream(dir / "MainScene.json") << s;
    }
};

TEST_F(KeyMistakesInTheMenu, EachIsSaidOnceAndTheMenuStillWorks) {
    struct Mistake {
        const char* name;
        const char* from;
        const char* to;
        const char* said;
    };
    const char* sound = R"("keys": ["KeyM"])";
    const Mistake cases[] = {
        {"an unknown key", sound, R"("keys": ["KeyMM"])",
         "KeyLabel at 'Canvas/MainMenu/AnimationHolder/BottomBar/SoundButton/KeyHint': \"keys\" "
         "names 'KeyMM', which is no key code"},
        {"a key shown twice in one scope", sound, R"("keys": ["KeyS"])",
         "KeyMap at 'Canvas': key 'KeyS' is shown for both "
         "'Canvas/MainMenu/AnimationHolder/BottomBar/SoundButton'"},
        {"a hint with no key", sound, R"("keys": [])",
         "KeyLabel at 'Canvas/MainMenu/AnimationHolder/BottomBar/SoundButton/KeyHint': names no "
         "key"},
    };
    for (const Mistake& m : cases) {
        SCOPED_TRACE(m.name);
        TearDown();
        SetUp();
        Change(m.from, m.to);
        engine::LogCapture log;
        KeyNames::SetKeyboardKnown(true);
        ASSERT_TRUE(OpenMainMenu());
        ASSERT_TRUE(WaitForMainMenuOnScreen());
        int said = 0;
        for (const std::string& line : log.Lines()) {
            said += line.find(m.said) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(said, 1) << ::testing::PrintToString(log.Lines());
        const size_t mark = TraceMark();
        PressKey("KeyH"); // the help button's key, untouched
        EXPECT_TRUE(TraceHas("click Canvas/MainMenu/AnimationHolder/BottomBar/HelpButton", mark));
    }
}

class KeyLabelsInSelection : public SelectionTest {};

// Player 2's half is turned half a turn for the top player; at a keyboard both players read
// the screen from below, so every label reads upright, and player 2's arrow keys press the
// button on the side of the screen they point to.
TEST_F(KeyLabelsInSelection, TwoPlayerLabelsReadUprightForTheKeyboard) {
    KeyNames::SetKeyboardKnown(true);
    ASSERT_TRUE(OpenHandSelection(2));
    Step(60);
    int onPlayer2 = 0;
    for (const KeyLabel* l : engine->FindAll<KeyLabel>()) {
        const float turn = l->GetObject()->BoxTransform().RotationDegrees();
        EXPECT_NEAR(std::remainder(turn, 360.0f), 0, 0.5f) << l->GetObject()->Path();
        onPlayer2 += l->GetObject()->Path().find("Player2Half") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(onPlayer2, 3);

    ASSERT_TRUE(Settle(2));
    const engine::Object* left = nullptr;
    for (const char* name : {"BackwardButton", "ForwardButton"}) {
        engine::Object* b = engine->Find(
            std::string("Canvas/HandSelectionPanel2Players/AnimationHolder/Player2Half/"
                        "ControlsRow/") +
            name);
        if (!left || CentreOf(b->Path()).x < CentreOf(left->Path()).x) {
            left = b;
        }
    }
    const size_t mark = TraceMark();
    engine->QueueEvent(
        engine::PlatformEvent::Key(engine::PlatformEvent::Type::KeyDown, "ArrowLeft"));
    Step();
    engine->QueueEvent(engine::PlatformEvent::Key(engine::PlatformEvent::Type::KeyUp, "ArrowLeft"));
    Step();
    EXPECT_TRUE(TraceHas("click " + left->Path(), mark));
}

} // namespace
} // namespace game::testing
