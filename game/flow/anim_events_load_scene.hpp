#pragma once
// Adds the opening scenes' operation, LoadScene, to the AnimEvents type the match registers.
namespace engine {
class Registry;
}

namespace game {

void RegisterAnimEventsLoadScene(engine::Registry& registry);

} // namespace game
