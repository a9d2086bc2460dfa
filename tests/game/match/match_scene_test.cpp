// The shipped scenes carry every object, component, animation state and sound cue that the
// match uses, and its buttons reach the match controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/fx/particle_system.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/menus/menu.hpp"
#include "game/menus/menu_manager.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"
#include "game/ui/custom_button.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Walks the loaded Level scene and checks the objects, components, states, button calls and sound
// clips that the match looks up by name. Root finds active objects from the top, Below goes on
// from there to a component, inactive objects included, and ExpectStates checks the animator that
// Below returns. Root and Below report what is missing and return null, which the next helper
// accepts, so one run can list several gaps. The second test makes a copy of each hand template
// and checks its parts in the same way. A renamed object or state must be changed here as well.
class MatchSceneTest : public MatchTest {
  protected:
    // Below an object, inactive objects included.
    template <class T> T* Below(engine::Object* from, const std::string& path) {
        // Root may have returned null, and this guard turns that into a second message instead of
        // a crash.
        if (!from) {
            ADD_FAILURE() << "no object to look below for '" << path << "'";
            return nullptr;
        }
        engine::Object* o = from->Find(path);
        if (!o) {
            ADD_FAILURE() << "'" << from->Path() << "' has no '" << path << "'";
            return nullptr;
        }
        T* c = o->GetComponent<T>();
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and null goes back to the caller.
        EXPECT_NE(c, nullptr) << "'" << o->Path() << "' lacks a " << T::StaticType()->name;
        return c;
    }
    engine::Object* Root(const std::string& path) {
        engine::Object* o = engine->Find(path);
        EXPECT_NE(o, nullptr) << "the scene has no active '" << path << "'";
        return o;
    }
    void ExpectStates(engine::Animator* a, const std::vector<std::string>& states) {
        // Silent on null because Below has already reported it. A caller that gets its animator in
        // another way must check it separately.
        if (!a) {
            return;
        }
        for (const std::string& s : states) {
            EXPECT_TRUE(a->HasState(s)) << "'" << a->GetObject()->Path() << "' has no state " << s;
        }
    }
};

TEST_F(MatchSceneTest, LevelCarriesEveryPathStateAndCueOfTheMatch) {
    ASSERT_TRUE(Begin());
    GameplayManager* m = Manager();

    ExpectStates(Below<engine::Animator>(Root("LoadingHolder"), "AnimationHolder"),
                 {"LoadingDepart", "LoadingArrive"});
    ExpectStates(Below<engine::Animator>(Root("HandsHolder"), ""),
                 {"ChangeSides", "HandsShakeAnimation"});

    // Both players have the same set of objects, told apart by the number in their names, so one
    // body checks the two halves.
    for (int n : {1, 2}) {
        const std::string player = "Player" + std::to_string(n);
        SCOPED_TRACE(player);
        engine::Object* holder = Root(player);
        ExpectStates(Below<engine::Animator>(holder, "AnimationHolder"),
                     {"PlayerAttack", "PlayerRetreat", "PlayerTrapped", "PlayerRetreatToIdle",
                      "PlayerHit", "PlayerIdle"});
        Below<engine::ParticleSystem>(holder, "AnimationHolder/DoublePointsParticle");
        Below<engine::ParticleSystem>(holder, "HitParticle");
        Below<engine::Text>(Root(player + "Score"), "");
        Below<CustomButton>(Root("ClickableArea" + player), "");

        engine::Object* timeAndChickens = Root("TimeAndChickenHolder" + player);
        Below<engine::Image>(timeAndChickens, "TimeHolder/BarImage");
        // Builds paths such as "ChickenPlayerHolder/Chicken1/AnimationHolder" for the three
        // chickens of a player.
        for (int k = 1; k <= 3; ++k) {
            ExpectStates(Below<engine::Animator>(timeAndChickens, "ChickenPlayerHolder/Chicken" +
                                                                      std::to_string(k) +
                                                                      "/AnimationHolder"),
                         {"IsChicken", "ChickenReset"});
        }

        // Not the object checked above: "Player1Score" holds the text, while "ScorePlayer1" holds
        // the animator for a lost point.
        ExpectStates(Below<engine::Animator>(Root("Score" + player), ""), {"MinusPoint"});
        ExpectStates(Below<engine::Animator>(timeAndChickens, ""),
                     {"AttackToDefence", "DefenceToAttack"});
        engine::Object* powerUps = Root("PowerUps" + player + "Holder");
        ExpectStates(Below<engine::Animator>(powerUps, ""), {"AttackToDefence", "DefenceToAttack"});
        // This holder hides the outer one and is a path below the power-ups, such as
        // "Attack/Trap". Its button and the counter on the button's fill image are checked
        // together.
        for (const char* holder :
             {"Attack/DoubleSlap", "Attack/Trap", "Defence/MinusOnePoint", "Defence/Shield"}) {
            const std::string button = std::string(holder) + "/AnimationHolder/ButtonHolder";
            Below<CustomButton>(powerUps, button);
            Below<PowerUpCounter>(powerUps, button + "/ButtonFillImage");
        }
    }

    ASSERT_NE(m->chainsHolder, nullptr);
    ASSERT_GT(m->chainsHolder->ChildCount(), 0);
    ExpectStates(m->chainsHolder->Child(0)->GetComponent<engine::Animator>(),
                 {"Player1Chained", "Player2Chained", "Player1Unchained", "Player2Unchained"});
    // ExpectStates passes over a null animator without a word, and this one did not come from
    // Below, so its absence is tested here.
    EXPECT_NE(m->chainsHolder->Child(0)->GetComponent<engine::Animator>(), nullptr);
    ASSERT_NE(m->attackRoleHolder, nullptr);
    ASSERT_NE(m->attackRoleHolder->Parent(), nullptr);
    // The animator that shows who attacks sits on the parent of the role holder, which is why the
    // parent is asserted first.
    ExpectStates(Below<engine::Animator>(m->attackRoleHolder->Parent(), ""),
                 {"Player1Attack", "Player2Attack"});
    EXPECT_NE(m->dodgeRoleHolder, nullptr);
    EXPECT_NE(m->gameFinishedPopup, nullptr);
    EXPECT_NE(m->gameFinishedPopupOnePlayer, nullptr);
    EXPECT_EQ(m->menuManager, Root("Canvas")->GetComponent<MenuManager>());
    for (engine::Object* popUp : {m->pausePopup, m->pausePopup2Players, m->gameFinishedPopup,
                                  m->gameFinishedPopupOnePlayer}) {
        // The earlier checks of these pointers let the test run on, so null has to be stopped here
        // before the pop-up is used.
        ASSERT_NE(popUp, nullptr);
        SCOPED_TRACE(popUp->Name());
        EXPECT_NE(popUp->GetComponent<Menu>(), nullptr);
        engine::Animator* panel = popUp->GetComponent<engine::Animator>();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->Controller(), nullptr);
        // The result is an index, so zero is a valid answer and a negative one means that the
        // parameter is missing.
        EXPECT_GE(panel->Controller()->FindParameter("IsOpen"), 0);
    }
    for (engine::Object* popUp : {m->gameFinishedPopup, m->gameFinishedPopupOnePlayer}) {
        ExpectStates(Below<engine::Animator>(popUp, "AnimationHolder"),
                     {"Player1Win", "Player2Win"});
    }
    // Every button of the pop-ups and the pause button reaches the match controller.
    struct Binding {
        // Either a full path that starts with "Canvas/" or a path below "Canvas/Popups".
        const char* path;
        const char* op;
    };
    for (const Binding& b : std::vector<Binding>{
             {"Canvas/MatchMenu/PauseButton", "PauseGame"},
             {"PausePopup/AnimationHolder/ContinueButton", "ContinueGame"},
             {"PausePopup/AnimationHolder/RestartButton", "RestartGame"},
             {"PausePopup/AnimationHolder/MenuButton", "ReturnToMainMenu"},
             {"PausePopup2Players/AnimationHolder/ContinueButton", "ContinueGame"},
             {"PausePopup2Players/AnimationHolder/RestartButton", "RestartGame"},
             {"PausePopup2Players/AnimationHolder/MenuButton", "ReturnToMainMenu"},
             {"GameFinishedPopup/AnimationHolder/RematchButton", "RestartGame"},
             {"GameFinishedPopup/AnimationHolder/MenuButton", "ReturnToMainMenu"},
             {"GameFinishedPopup/AnimationHolder/Player2Result/RematchButton", "RestartGame"},
             {"GameFinishedPopup/AnimationHolder/Player2Result/MenuButton", "ReturnToMainMenu"},
             {"GameFinishedPopupOnePlayer/AnimationHolder/RematchButton", "RestartGame"},
             {"GameFinishedPopupOnePlayer/AnimationHolder/MenuButton", "ReturnToMainMenu"}}) {
        SCOPED_TRACE(b.path);
        engine::Object* popUps = Root("Canvas/Popups");
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix. The pop-ups are looked up below their active parent, because a closed one is
        // inactive and Root would not find it.
        engine::Object* o =
            std::string(b.path).rfind("Canvas/", 0) == 0 ? Root(b.path) : popUps->Find(b.path);
        ASSERT_NE(o, nullptr);
        auto* button = o->GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr);
        bool bound = false;
        for (const engine::PersistentCall& call : button->onClick.persistent) {
            // Operation and target must match in the same call, since the right name on another
            // object would not reach this match. Further calls on the button do no harm.
            bound = bound || (call.op == b.op && call.target.Get() == m->GetObject());
        }
        EXPECT_TRUE(bound) << "calls " << b.op << " on the match controller";
    }

    SoundManager* sounds = SoundManager::Instance();
    ASSERT_NE(sounds, nullptr);
    // Goes through the cues as pointers to members, so a new cue is checked only once it is added
    // to this list.
    for (engine::AudioSource* SoundManager::*cue :
         {&SoundManager::loadingDepart, &SoundManager::dodge, &SoundManager::chickeeen,
          &SoundManager::slap, &SoundManager::slapDouble, &SoundManager::shieldPop,
          &SoundManager::changeSides, &SoundManager::loadingArrive, &SoundManager::winnerSound,
          &SoundManager::loserSound, &SoundManager::doubleSlapActivate, &SoundManager::trapActivate,
          &SoundManager::minusPoint, &SoundManager::shieldActivate, &SoundManager::showPopup,
          &SoundManager::hidePopup}) {
        engine::AudioSource* source = sounds->*cue;
        ASSERT_NE(source, nullptr);
        // A source can exist without a clip, so finding the source alone would not show that there
        // is a sound to play.
        EXPECT_TRUE(source->HasClip()) << sounds->CueName(source) << " has no clip";
    }
}

TEST_F(MatchSceneTest, EveryHandTemplateHasAShieldAndAnInjuryOverlay) {
    ASSERT_TRUE(Begin());
    GlobalVariables* globals = GlobalVariables::globalVariables.Get();
    ASSERT_NE(globals, nullptr);
    // With no hands the loop below would pass without checking anything.
    ASSERT_FALSE(globals->hands.empty());
    engine::Object* scratch = engine->CreateObject("Scratch");
    for (size_t i = 0; i < globals->hands.size(); ++i) {
        SCOPED_TRACE("hand " + std::to_string(i) + " (" + globals->hands[i].name + ")");
        // The template is copied under a scratch parent, and the parts are looked up in the copy.
        engine::Object* hand = engine->Instantiate(globals->hands[i].Get(), scratch);
        ASSERT_NE(hand, nullptr);
        engine::Object* shield = hand->Find("ShieldHolder");
        ASSERT_NE(shield, nullptr);
        // The shield's animator is on its first child, the same child on which a popped shield
        // plays "ShieldPop" in a match.
        ASSERT_GT(shield->ChildCount(), 0);
        ExpectStates(Below<engine::Animator>(shield, shield->Child(0)->Name()), {"ShieldPop"});
        Below<engine::Image>(hand, "AnimationHolder/HandInjury");
    }
}

} // namespace
} // namespace game::testing
