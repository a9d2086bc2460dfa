/*
 * Copies the hands and mode of the launch options into the match's statics, then loads the
 * requested scene; without a start scene it leaves everything as it is.
 */
#include "game/flow/intro_starter.hpp"

#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "game/flow/launch_options.hpp"
#include "game/state/global_variables.hpp"

namespace game {

void IntroStarter::Start() {
    LaunchOptions& launch = LaunchOptions::Get();
    if (launch.startScene.empty()) {
        return;
    }
    int count = 0;
    if (GlobalVariables* g = GlobalVariables::globalVariables.Get()) {
        count = static_cast<int>(g->hands.size());
    }
    // A hand index from the command line that names no hand would break the match set-up.
    auto checked = [&](int index, int fallback) {
        if (index >= 0 && index < count) {
            return index;
        }
        engine::Log("--hands: there is no hand " + std::to_string(index) + " (there are " +
                    std::to_string(count) + "); using hand " + std::to_string(fallback));
        // The fallback is checked too: with one hand, player 2's fallback 1 becomes 0. Without a
        // GlobalVariables object count is 0 and both indices end as 0.
        return fallback < count ? fallback : 0;
    };
    GlobalVariables::player1HandIndex = checked(launch.player1Hand, 0);
    GlobalVariables::player2HandIndex = checked(launch.player2Hand, 1);
    GlobalVariables::aiMatch = launch.players == 1;
    GetEngine().LoadScene(launch.startScene);
}

} // namespace game
