#pragma once
// The cool-down counter of one power-up button. It sits on the button's fill image
// ("AnimationHolder/ButtonHolder/ButtonFillImage" below the power-up's holder). After a use
// the image fills from 0 to 1 over `powerUpTime` seconds, counted only while the owner holds
// the power-up's role and the match is neither paused nor changing sides; then the button is
// ready again and the fill is cleared.
//
// A running cool-down is the pair (powerUpStartFillTime, powerUpRemainingTime) and ends at
// their sum. The match controller freezes it (remaining = what is left) when its role leaves
// play or the match pauses, and resumes it (start = now) when they come back.
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine {
class Registry;
}

namespace game {

class PlayerControls;

class PowerUpCounter : public engine::Component {
    FLINCH_COMPONENT(PowerUpCounter, engine::Component)
  public:
    // Power-up kinds, as written in `powerUpType`.
    static constexpr int DoubleSlapType = 0;
    static constexpr int TrapType = 1;
    static constexpr int MinusOnePointType = 2;
    static constexpr int ShieldType = 3;
    // The spent button's tint alpha.
    static constexpr float SpentAlpha = 0.6f;

    float powerUpTime = 0; // seconds of a full cool-down

  private:
    float powerUpRemainingTime = 0; // cool-down still to run, from powerUpStartFillTime
    float powerUpStartFillTime = 0; // when the current stretch of cool-down began

  public:
    bool powerUpReady = false;
    int powerUpType = 0;
    // The owner whose role decides when the counter runs; unset for player 2's counters in a
    // single-player match (the computer never uses power-ups).
    PlayerControls* player = nullptr;
    int playerIndex = 0; // 1 or 2

    // Fires once before the counter's first frame: ready, and bound to its owner.
    void Start() override;
    // Fires every frame: advances a running cool-down whose role is in play.
    void Update() override;

    // Starts a full cool-down.
    void ResetPowerUp();
    void SetPowerUpOnPaused();
    void SetPowerUpAfterPause();

    float RemainingTime() const { return powerUpRemainingTime; }
    float StartFillTime() const { return powerUpStartFillTime; }

    // Below a power-up's holder: its button ("AnimationHolder/ButtonHolder") ready
    // (interactable, tint white) or spent (not interactable, tint white at SpentAlpha).
    static void SetButtonReady(engine::Object* powerUpHolder, bool ready);
    // The counter below a power-up's holder.
    static PowerUpCounter* CounterOf(engine::Object* powerUpHolder);

  private:
    bool RoleInPlay() const;
    // The fill and end test of a running cool-down; true once it is over.
    bool Advance();
    void BecomeReady();

    bool warnedNoPlayer = false;
};

void RegisterPowerUpCounter(engine::Registry& registry);

} // namespace game
