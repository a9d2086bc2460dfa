#pragma once
// The component types of the shared game state, for the registry.
namespace engine {
class Registry;
}

namespace game {

void RegisterStateComponents(engine::Registry& registry);

} // namespace game
