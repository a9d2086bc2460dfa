#pragma once
// A started match in the real "Level" scene, and the moments of an exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fx/particle_system.hpp"
#include "engine/ui/image.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/ui/custom_button.hpp"
#include "tests/game/game_fixture.hpp"

namespace game::testing {

// Seconds after the press that starts a move.
constexpr float Decision = 0.2f;     // a slap lands or misses; a pull-away looks
constexpr float ChickenGiven = 0.4f; // a pull-away with no slap coming
constexpr float ExchangeEnd = 0.95f; // the attack's end check and the hit's last step
// Seconds after a change of sides starts.
constexpr float SidesStepTwo = 0.6f;
constexpr float SidesChanged = 1.1f;
// Seconds after a continue until the hands may move again.
constexpr float ContinueLock = 0.7f;

class MatchTest : public GameFixture {
  protected:
    PlayerControls* p1 = nullptr;
    PlayerControls* p2 = nullptr;

    // Starts a match; false (with a failure) unless both hands exist.
    bool Begin(int hand1 = 0, int hand2 = 1, int players = 2) {
        if (!StartMatch(hand1, hand2, players)) {
            return false;
        }
        p1 = Player(1);
        p2 = Player(2);
        if (!p1 || !p2) {
            ADD_FAILURE() << "the match has no player component on each hand";
            return false;
        }
        Step(); // the hands' first frame has run
        return true;
    }

    float TapPlayer(int player) { return Tap(HalfOf(player)); }
    float TapPlayerAt(int player, float t) { return TapAt(t, HalfOf(player)); }

    // Changes of sides so far: each one plays "ChangeSides" on the hands' holder once.
    int ChangeSidesCalls() const {
        return PlayCount(Manager()->changeSidesAnimator, "ChangeSides");
    }
    // Winners shown by the game-over pop-up so far, in order.
    std::vector<std::string> Winners() const {
        std::vector<std::string> names;
        engine::Object* popUp = Manager()->gameFinishedPopup;
        engine::Object* holder = popUp ? popUp->Find("AnimationHolder") : nullptr;
        if (!holder) {
            return names;
        }
        const std::string prefix = "anim " + holder->Path() + " ";
        for (const TraceLine& line : trace) {
            if (line.what == prefix + "Player1Win") {
                names.push_back("Player1");
            } else if (line.what == prefix + "Player2Win") {
                names.push_back("Player2");
            }
        }
        return names;
    }

    // A power-up's holder, button and counter by powerUpType (0 Double Slap, 1 Trap, 2 Minus
    // One Point, 3 Shield).
    static engine::Object* HolderOf(const PlayerControls* p, int type) {
        engine::Object* const holders[4] = {p->doubleSlapHolder, p->trapHolder,
                                            p->minusOnePointHolder, p->shieldHolder};
        return type >= 0 && type < 4 ? holders[type] : nullptr;
    }
    static engine::Object* ButtonObjectOf(const PlayerControls* p, int type) {
        engine::Object* holder = HolderOf(p, type);
        return holder ? holder->Find("AnimationHolder/ButtonHolder") : nullptr;
    }
    static CustomButton* ButtonOf(const PlayerControls* p, int type) {
        engine::Object* o = ButtonObjectOf(p, type);
        return o ? o->GetComponent<CustomButton>() : nullptr;
    }
    static engine::Image* ButtonImageOf(const PlayerControls* p, int type) {
        engine::Object* o = ButtonObjectOf(p, type);
        return o ? o->GetComponent<engine::Image>() : nullptr;
    }
    static PowerUpCounter* CounterOf(const PlayerControls* p, int type) {
        engine::Object* o = ButtonObjectOf(p, type);
        o = o ? o->Find("ButtonFillImage") : nullptr;
        return o ? o->GetComponent<PowerUpCounter>() : nullptr;
    }
    static float FillOf(const PlayerControls* p, int type) {
        PowerUpCounter* c = CounterOf(p, type);
        engine::Image* image = c ? c->GetObject()->GetComponent<engine::Image>() : nullptr;
        return image ? image->FillAmount() : -1;
    }
    // Ready: pressable and bright; spent: unpressable and dimmed to 0.6.
    static bool ButtonReady(const PlayerControls* p, int type) {
        CustomButton* b = ButtonOf(p, type);
        engine::Image* image = ButtonImageOf(p, type);
        return b && image && b->interactable && image->color.a == 1.0f;
    }
    static bool ButtonSpent(const PlayerControls* p, int type) {
        CustomButton* b = ButtonOf(p, type);
        engine::Image* image = ButtonImageOf(p, type);
        return b && image && !b->interactable && image->color.a == PowerUpCounter::SpentAlpha;
    }
    // A finger on the power-up's button, as a player presses it.
    void TapPowerUp(const PlayerControls* p, int type) {
        engine::Object* o = ButtonObjectOf(p, type);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->ActiveInHierarchy()) << o->Path() << " is hidden";
        Tap(CentreOf(o->Path()));
    }

    // Two-player match: the attacker slaps whenever both hands are free (the defender never
    // pulls away, so every slap lands and the attack stays), for as long as `go` says, its
    // score kept clear of the end of the match.
    template <class Go> void SlapOnWhile(Go go) {
        while (go()) {
            PlayerControls* attacker = p1->isAttacking ? p1 : p2;
            if (attacker->playerScore > 7) {
                attacker->playerScore = 0;
            }
            if (BothFree(p1, p2)) {
                TapPlayer(attacker == p1 ? 1 : 2);
            } else {
                Step();
            }
        }
    }

    // Steps through a whole change of sides that starts in this frame.
    void FinishChangeOfSides() {
        const float start = Now();
        StepTo(start + SidesChanged);
    }
    // Two-player match: the defender pulls away, the attacker slaps into it, and the change of
    // sides that follows runs to its end. Returns the time the change of sides began.
    float MissAndChangeSides() {
        const int attackerNumber = p1->isAttacking ? 1 : 2;
        const int defenderNumber = 3 - attackerNumber;
        const float defend = TapPlayer(defenderNumber);
        const float attack = TapPlayerAt(attackerNumber, defend + 0.05f);
        StepTo(attack + ExchangeEnd);
        const float changeStart = Now();
        StepTo(changeStart + SidesChanged);
        return changeStart;
    }

    engine::Image* InjuryOf(PlayerControls* p) const {
        engine::Object* o = p->GetObject()->Find("AnimationHolder/HandInjury");
        return o ? o->GetComponent<engine::Image>() : nullptr;
    }
    engine::ParticleSystem* DoublePointsOf(PlayerControls* p) const {
        engine::Object* o = p->GetObject()->Parent()->Find("DoublePointsParticle");
        return o ? o->GetComponent<engine::ParticleSystem>() : nullptr;
    }
    engine::ParticleSystem* HitParticleOf(PlayerControls* p) const {
        engine::Object* o = p->GetObject()->Parent()->Parent()->Find("HitParticle");
        return o ? o->GetComponent<engine::ParticleSystem>() : nullptr;
    }
    engine::Animator* Chains() const {
        engine::Object* holder = Manager()->chainsHolder;
        return holder && holder->ChildCount() > 0
                   ? holder->Child(0)->GetComponent<engine::Animator>()
                   : nullptr;
    }
    // Both players may start a move.
    static bool BothFree(const PlayerControls* a, const PlayerControls* b) {
        return a->canAttackOrDefend && b->canAttackOrDefend && !a->madeMove && !b->madeMove;
    }
};

} // namespace game::testing
