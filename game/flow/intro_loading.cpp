/*
 * Moves the game on to the "Splash" scene when the operation registered here under the name
 * LoadSpashScreen is called.
 */
#include "game/flow/intro_loading.hpp"

#include "engine/core/engine.hpp"
#include "engine/scene/registry.hpp"

namespace game {

void IntroLoading::LoadSpashScreen() {
    GetEngine().LoadScene("Splash");
}

void RegisterIntroLoading(engine::Registry& registry) {
    registry.Register<IntroLoading>("IntroLoading")
        .Op("LoadSpashScreen", &IntroLoading::LoadSpashScreen);
}

} // namespace game
