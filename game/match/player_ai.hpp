#pragma once
// The computer opponent of a single-player match, on player 2's hand. It plays through the
// hand's own press handler (PlayerControls::MakeMove) in two situations only: as attacker it
// slaps, and as defender it decides, at the moment player 1 starts a slap, whether to pull
// away. It never flinches for nothing, never pauses and uses no power-ups.
//
// Its slaps can be answered by a person. Once the hand may slap (its turn has started, its
// last slap has settled, a continue's lock is over) it waits a gap, then winds up: the hand
// draws back ("PlayerWindUp", visible from its first frame) and the slap follows `windUp`
// seconds later. Now and then a wind-up is a feint: the hand relaxes ("PlayerWindDown")
// instead, and the computer waits another gap. Whatever stops the hand from slapping (a
// pause, a flinch of player 1) makes it plan afresh once it may slap again, so it never sits
// out its turn.
//
// Its level (0 Easy, 1 Normal, 2 Hard) is the player's choice (game/state/computer_strength),
// drawn once from the engine's seedable random source when the choice is Random, and fixed
// for the match.
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Registry;
}

namespace game {

class PlayerControls;

class PlayerAI : public engine::Component {
    FLINCH_COMPONENT(PlayerAI, engine::Component)
  public:
    // What one level does. Times in seconds; chances from 0 to 1.
    struct Difficulty {
        float gapMin, gapMax; // from the moment the hand may slap to the wind-up
        float windUp;         // from the first drawn frame of the wind-up to the slap
        float feintChance;    // a wind-up that comes to nothing
        float escapeChance;   // of pulling away from player 1's slap
        int escapeCap;        // escapes in a row before one slap is let through
    };
    static constexpr int DifficultyCount = 3;
    // Every level's gap is at least this long, so after a landed slap settles a person has
    // at least MinGap + the wind-up before the next slap starts.
    static constexpr float MinGap = 0.5f;
    // Late in an attack the gap shrinks to fit the time left, but never below this.
    static constexpr float LastMomentGap = 0.2f;
    // A feint holds the wind-up from `windUp` to this much longer.
    static constexpr float FeintExtra = 0.25f;
    // The slap is planned to fall at least this long before the attack timer runs out.
    static constexpr float EndMargin = 0.15f;
    // Null for a level outside 0 to 2.
    static const Difficulty* DifficultyFor(int difficulty);

    int difficulty = 0;         // 0 Easy, 1 Normal, 2 Hard
    bool drawnAtRandom = false; // the player chose Random, and this level was drawn
    int escapes = 0;            // successful escapes since the last slap let through

    // Fires when the component is attached to the hand: takes the chosen level (or draws
    // one) and labels the computer's half of the screen.
    void Awake() override;

    // Plans one slap: restarts the routine "AttackCoroutine", whose first step runs inside
    // the call. A wind-up on show is let go first.
    void Attack();
    // Decides once whether to pull away from player 1's slap that starts now.
    void Retreat();

  private:
    engine::Routine AttackCoroutine();
    PlayerControls* Hand() const;
    void LabelItsHalf();

    friend void RegisterPlayerAI(engine::Registry& registry);
};

void RegisterPlayerAI(engine::Registry& registry);

} // namespace game
