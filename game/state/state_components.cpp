/*
 * Registers the state components under fixed names, together with the fields of GlobalVariables
 * that scene data fills; the other components register themselves through their own functions.
 */
#include "game/state/state_components.hpp"

#include "engine/scene/registry.hpp"
#include "game/state/computer_strength.hpp"
#include "game/state/global_variables.hpp"
#include "game/state/match_points_label.hpp"
#include "game/state/vibration.hpp"

namespace game {

void RegisterStateComponents(engine::Registry& registry) {
    // The quoted names are what the registry knows these by, so renaming a member leaves them
    // unchanged.
    registry.Register<GlobalVariables>("GlobalVariables")
        .Field("hands", &GlobalVariables::hands)
        .Field("lockedHandsIndices", &GlobalVariables::lockedHandsIndices)
        .Field("handPrices", &GlobalVariables::handPrices);
    RegisterMatchPointsLabel(registry);
    RegisterComputerStrength(registry);
    RegisterVibration(registry);
}

} // namespace game
