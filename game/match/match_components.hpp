/*
 * Lets a caller register the match components without including their headers.
 */
#pragma once

namespace engine {
class Registry;
}

namespace game {

void RegisterMatchComponents(engine::Registry& registry);

} // namespace game
