#pragma once

namespace engine {
class Registry;
}

namespace game {

// Every component of the menus: panels, the menu manager and the sound marks' mirror.
void RegisterMenuComponents(engine::Registry& registry);

} // namespace game
