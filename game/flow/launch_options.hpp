#pragma once
// What the command line asked of this run: a scene to go straight to, and for a match
// started that way, the mode and the hands; the computer's strength.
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
    // `--difficulty`: the computer's strength for this run (0 Random, 1 Easy, 2 Normal,
    // 3 Hard), not saved; -1: the stored choice.
    int computerStrength = -1;
    // `--join CODE` (the page's `?join=CODE`): the main menu opens the Online pop-up's Join
    // pane with this code; cleared once it has.
    std::string joinCode;
    // `--relay ws://HOST:PORT`: the duel relay the Online pop-up uses; empty: the platform's.
    std::string relay;
    static LaunchOptions& Get() {
        static LaunchOptions options;
        return options;
    }
};

void RegisterFlowComponents(engine::Registry& registry);

} // namespace game
