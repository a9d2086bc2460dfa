#pragma once
// A started match in the real "Level" scene, and the moments of an exchange.
#include <gtest/gtest.h>

#include <string>

#include "engine/fx/particle_system.hpp"
#include "engine/ui/image.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
#include "tests/game/game_fixture.hpp"

namespace game::testing {

// Seconds after the press that starts a move.
constexpr float Decision = 0.2f;     // a slap lands or misses; a pull-away looks
constexpr float ChickenGiven = 0.4f; // a pull-away with no slap coming
constexpr float ExchangeEnd = 0.95f; // the attack's end check and the hit's last step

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

    int ChangeSidesCalls() const { return Manager()->ChangeSidesCalls(); }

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
