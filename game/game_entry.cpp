#include "game/game_entry.hpp"

namespace game {

engine::GameEntry Entry() {
    engine::GameEntry entry;
    entry.title = "Flinch";
    // Until the game's own opening scenes arrive, start on the widget showcase.
    entry.firstScene = "Sample";
    entry.registerComponents = [](engine::Registry&) {};
    return entry;
}

} // namespace game
