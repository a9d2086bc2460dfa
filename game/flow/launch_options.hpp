#pragma once
// What the command line asked of this run: a scene to go straight to, and for a match
// started that way, the mode and the hands.
#include <string>

namespace engine {
class Registry;
}

namespace game {

struct LaunchOptions {
    std::string startScene; // empty: the normal flow from the opening scene
    int players = 2;
    int player1Hand = 0;
    int player2Hand = 1;
    static LaunchOptions& Get() {
        static LaunchOptions options;
        return options;
    }
};

void RegisterFlowComponents(engine::Registry& registry);

} // namespace game
