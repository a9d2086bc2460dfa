#pragma once
// The cool-down counter of one power-up button. It sits on the button's fill image
// ("AnimationHolder/ButtonHolder/ButtonFillImage" below the power-up's holder). The match
// controller lists every counter when the match starts and addresses them by position when
// the players change sides; the cool-down itself (start, frame step, reset, pause) joins this
// record with the power-ups.
#include "engine/core/component.hpp"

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

    float powerUpTime = 0; // seconds of a full cool-down

  private:
    float powerUpRemainingTime = 0; // cool-down still to run, from powerUpStartFillTime
    float powerUpStartFillTime = 0; // when the current stretch of cool-down began

  public:
    bool powerUpReady = false;
    int powerUpType = 0;
    // The owner whose role decides when the counter runs.
    PlayerControls* player = nullptr;
    int playerIndex = 0; // 1 or 2
};

void RegisterPowerUpCounter(engine::Registry& registry);

} // namespace game
