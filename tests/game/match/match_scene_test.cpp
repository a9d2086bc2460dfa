// The shipped scenes carry every object, component, animation state and sound cue that the
// match set-up, the moves and the hits use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/fx/particle_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"
#include "game/ui/custom_button.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

class MatchSceneTest : public MatchTest {
  protected:
    // Below an object, inactive objects included.
    template <class T> T* Below(engine::Object* from, const std::string& path) {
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
        EXPECT_NE(c, nullptr) << "'" << o->Path() << "' lacks a " << T::StaticType()->name;
        return c;
    }
    engine::Object* Root(const std::string& path) {
        engine::Object* o = engine->Find(path);
        EXPECT_NE(o, nullptr) << "the scene has no active '" << path << "'";
        return o;
    }
    void ExpectStates(engine::Animator* a, const std::vector<std::string>& states) {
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
                 {"LoadingDepart"});
    ExpectStates(Below<engine::Animator>(Root("HandsHolder"), ""),
                 {"ChangeSides", "HandsShakeAnimation"});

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
        for (int k = 1; k <= 3; ++k) {
            ExpectStates(Below<engine::Animator>(timeAndChickens, "ChickenPlayerHolder/Chicken" +
                                                                      std::to_string(k) +
                                                                      "/AnimationHolder"),
                         {"IsChicken", "ChickenReset"});
        }

        engine::Object* powerUps = Root("PowerUps" + player + "Holder");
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
    EXPECT_NE(m->chainsHolder->Child(0)->GetComponent<engine::Animator>(), nullptr);
    ASSERT_NE(m->attackRoleHolder, nullptr);
    ASSERT_NE(m->attackRoleHolder->Parent(), nullptr);
    ExpectStates(Below<engine::Animator>(m->attackRoleHolder->Parent(), ""),
                 {"Player1Attack", "Player2Attack"});
    EXPECT_NE(m->dodgeRoleHolder, nullptr);
    EXPECT_NE(m->gameFinishedPopup, nullptr);
    EXPECT_NE(m->gameFinishedPopupOnePlayer, nullptr);
    EXPECT_NE(m->pausePopup, nullptr);
    EXPECT_NE(m->pausePopup2Players, nullptr);

    SoundManager* sounds = SoundManager::Instance();
    ASSERT_NE(sounds, nullptr);
    for (engine::AudioSource* SoundManager::*cue :
         {&SoundManager::loadingDepart, &SoundManager::dodge, &SoundManager::chickeeen,
          &SoundManager::slap, &SoundManager::slapDouble, &SoundManager::shieldPop}) {
        engine::AudioSource* source = sounds->*cue;
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->HasClip()) << sounds->CueName(source) << " has no clip";
    }
}

TEST_F(MatchSceneTest, EveryHandTemplateHasAShieldAndAnInjuryOverlay) {
    ASSERT_TRUE(Begin());
    GlobalVariables* globals = GlobalVariables::globalVariables.Get();
    ASSERT_NE(globals, nullptr);
    ASSERT_FALSE(globals->hands.empty());
    engine::Object* scratch = engine->CreateObject("Scratch");
    for (size_t i = 0; i < globals->hands.size(); ++i) {
        SCOPED_TRACE("hand " + std::to_string(i) + " (" + globals->hands[i].name + ")");
        engine::Object* hand = engine->Instantiate(globals->hands[i].desc, scratch);
        ASSERT_NE(hand, nullptr);
        engine::Object* shield = hand->Find("ShieldHolder");
        ASSERT_NE(shield, nullptr);
        ASSERT_GT(shield->ChildCount(), 0);
        ExpectStates(Below<engine::Animator>(shield, shield->Child(0)->Name()), {"ShieldPop"});
        Below<engine::Image>(hand, "AnimationHolder/HandInjury");
    }
}

} // namespace
} // namespace game::testing
