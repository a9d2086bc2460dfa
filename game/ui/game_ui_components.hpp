#pragma once
// The component types of the game's interface helpers, for the registry.
namespace engine {
class Registry;
}

namespace game {

void RegisterGameUiComponents(engine::Registry& registry);

} // namespace game
