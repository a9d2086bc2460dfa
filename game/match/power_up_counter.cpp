#include "game/match/power_up_counter.hpp"

#include "engine/scene/registry.hpp"

namespace game {

void RegisterPowerUpCounter(engine::Registry& registry) {
    registry.Register<PowerUpCounter>("PowerUpCounter")
        .Field("powerUpTime", &PowerUpCounter::powerUpTime)
        .Field("powerUpType", &PowerUpCounter::powerUpType)
        .Field("playerIndex", &PowerUpCounter::playerIndex);
}

} // namespace game
