/*
 * Passes one registry to each match component's own register function in turn.
 */
#include "game/match/match_components.hpp"

#include "game/match/anim_events.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_ai.hpp"
#include "game/match/player_controls.hpp"
#include "game/match/power_up_counter.hpp"

namespace game {

void RegisterMatchComponents(engine::Registry& registry) {
    RegisterGameplayManager(registry);
    RegisterPlayerControls(registry);
    RegisterPowerUpCounter(registry);
    // PlayerControls registers an "AttackCoroutine" too; each routine name is bound under its own
    // type.
    RegisterPlayerAI(registry);
    RegisterAnimEvents(registry);
}

} // namespace game
