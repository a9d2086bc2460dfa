#pragma once
// One player's hand in the match. The match controller attaches it to each built hand and
// fills in the references to that player's half of the screen; its start-up wires the taps.
// A tap on the player's half becomes a slap (attacker) or a pull-away (defender); 0.2 s after
// a slap starts it lands or misses, a landed slap scores through PlayerHit, and an attacker
// that does not slap in time loses the attack.
//
// The two hands coordinate only through the flags below, which every step of their routines
// reads again when it runs. Routines due in the same frame resume in the order they were
// started, so the attack's end check (started with the slap) always runs before the last step
// of the PlayerHit that the slap started, even when both fall due in one frame: the end check
// still sees `wasHit` and a landed slap never changes sides.
//
// Each player has four power-ups: Double Slap and Trap while attacking, Minus One Point and
// Shield while defending. Using one applies it at once, spends its button and starts its
// cool-down (PowerUpCounter). In a single-player match player 2's hand is played by a
// PlayerAI attached at start-up, and its power-up buttons stay spent.
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

namespace engine {
class Registry;
}

namespace game {

class PlayerControls : public engine::Component {
    FLINCH_COMPONENT(PlayerControls, engine::Component)
  public:
    bool isAttacking = false;
    bool canAttackOrDefend = false;
    std::string playerName;          // "Player1" or "Player2": the name of the hand's holder
    PlayerControls* enemy = nullptr; // the other player's component
    int playerScore = 0;
    engine::Text* playerScoreText = nullptr;
    bool wasHit = false;    // attacker: the current slap landed, PlayerHit runs
    bool madeMove = false;  // this exchange's move started and is not settled
    int chickenCounter = 0; // 0 to 3
    std::vector<engine::Animator*> chickenAnimators;     // three, in the order chickens are given
    engine::Animator* playerControlesAnimator = nullptr; // on the hand's parent
    bool doubleSlap = false;
    bool trap = false;
    bool minusOnePoint = false;
    bool shieldActive = false;
    engine::Object* shieldGameObject = nullptr; // the hand's child "ShieldHolder"
    bool nextHitDoubleSlap = false;             // the next slap that lands scores 2
    engine::Object* doubleSlapHolder = nullptr;
    engine::Object* trapHolder = nullptr;
    engine::Object* minusOnePointHolder = nullptr;
    engine::Object* shieldHolder = nullptr;
    engine::Object* attackPowerUps = nullptr;  // shown while this player attacks
    engine::Object* defencePowerUps = nullptr; // shown while this player defends
    engine::Object* chickenHolder = nullptr;   // shown while this player defends
    engine::Object* timerHolder = nullptr;     // shown while this player attacks
    float timerStartTime = 0;                  // when the attack timer's current run began
    float timerRemainigTime = 0;               // attack time left when that run began
    engine::Image* timerProgressBar = nullptr; // "BarImage" below timerHolder
    bool trapped = false; // chained: cannot pull away, taps only play "PlayerTrapped"
    engine::Image* injuryImage = nullptr; // looked up on first need

    // Fires once before the hand's first frame, after the match set-up: resets the score and
    // flags, finds the enemy and wires the taps and power-up buttons.
    void Start() override;
    // Fires every frame: drains the attacker's timer bar and asks for a change of sides when
    // it is empty.
    void Update() override;

    // The press handler of the player's half of the screen.
    void MakeMove();
    engine::Routine AttackCoroutine();
    engine::Routine RetreatCoroutine();
    engine::Routine PlayerHit();

    void ResetTimer();
    void SetTimerOnPaused();
    void SetTimerAfterPause();

    // Adds `amount` to the match-making total (kept within the 32-bit range) and saves it
    // under "MMP". Only a match against the computer moves it, by this much either way.
    void SetMMPoints(int amount);
    static constexpr int MatchPointsForAResult = 20;

    void DisablePowerUpsForAI();
    void DoubleSlap();
    void Trap();
    void MinusOnePoint();
    void Shield();

    // The drawing layer the hand was given at start-up (sorting order 2 while attacking).
    engine::Canvas* DrawingCanvas() const { return drawingCanvas; }
    // Stops the armed double slap's effect ("DoublePointsParticle" below the hand's parent)
    // and its child effects.
    void StopDoublePointsParticle();

  private:
    void PlayOnChains(const char* state) const;
    // The last steps of every use: the button spent, its cool-down started.
    void Spend(engine::Object* powerUpHolder);
    void ShowInjury(PlayerControls& defender) const;
    void AddPressListener(engine::Object* buttonObject, void (PlayerControls::*op)());

    engine::Canvas* drawingCanvas = nullptr;
};

void RegisterPlayerControls(engine::Registry& registry);

} // namespace game
