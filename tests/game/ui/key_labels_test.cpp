// Key labels on the real scenes: they name the keys of the player's layout, follow a layout
// change, show only where there is a keyboard, and read upright for the person at it.
#include <cmath>
#include <string>
#include <vector>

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
    EXPECT_EQ(TextOf(line), "Keys: 1 or 2 to play · M sound · S settings · H help · Esc closes");

    KeyNames::SetLayout({{"KeyQ", "a"},
                         {"KeyA", "q"},
                         {"KeyW", "z"},
                         {"KeyZ", "w"},
                         {"KeyM", ","},
                         {"Semicolon", "m"},
                         {"Digit1", "&"},
                         {"Digit2", "é"}});
    Step();
    EXPECT_EQ(TextOf(sound), ",");
    EXPECT_EQ(TextOf(line), "Keys: & or É to play · , sound · S settings · H help · Esc closes");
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
