#pragma once
// The computer opponent of a single-player match, on player 2's hand. It plays through the
// hand's own press handler (PlayerControls::MakeMove) in two situations only: as attacker it
// slaps after a random wait, and as defender it decides, at the moment player 1 starts a
// slap, whether to pull away. It never flinches for nothing, never pauses and uses no
// power-ups. Its difficulty is drawn once, when it is attached, from the engine's seedable
// random source, and decides all of its waits and escapes.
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
    // What one difficulty does. Waits are reals drawn from closed ranges, the escape roll an
    // integer from 0 to rollMax; a roll of 1 or 2 fails.
    struct Difficulty {
        float slapWaitMin; // the slap wait with more time left than the threshold
        float slapWaitMax;
        float threshold; // seconds left on the attack timer
        int rollMax;     // the escape roll's largest value
        int escapeCap;   // escapes in a row before one slap is let through
    };
    static constexpr int DifficultyCount = 3;
    // Null for a difficulty outside 0 to 2.
    static const Difficulty* DifficultyFor(int difficulty);

    int difficulty = 0; // 0, 1 or 2; 2 is the hardest
    int escapes = 0;    // successful escapes since the last slap let through

    // Fires when the component is attached to the hand: draws the difficulty.
    void Awake() override;

    // Plans one slap: restarts the routine "AttackCoroutine", whose first step runs inside
    // the call.
    void Attack();
    // Decides once whether to pull away from player 1's slap that starts now.
    void Retreat();

  private:
    engine::Routine AttackCoroutine();
    PlayerControls* Hand() const;

    friend void RegisterPlayerAI(engine::Registry& registry);
};

void RegisterPlayerAI(engine::Registry& registry);

} // namespace game
