#pragma once
// The component types of hand selection, for the registry.
namespace engine {
class Registry;
}

namespace game {

void RegisterSelectionComponents(engine::Registry& registry);

} // namespace game
