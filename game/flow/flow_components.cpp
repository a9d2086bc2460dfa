/*
 * Registers the component types of the opening scenes through one call, which the game's entry
 * makes together with the register steps of its other parts.
 */
#include "engine/scene/registry.hpp"
#include "game/flow/anim_events_load_scene.hpp"
#include "game/flow/intro_loading.hpp"
#include "game/flow/intro_starter.hpp"
#include "game/flow/launch_options.hpp"
#include "game/flow/opening_skip.hpp"
#include "game/flow/splash_scene.hpp"

namespace game {

void RegisterFlowComponents(engine::Registry& registry) {
    registry.Register<IntroStarter>("IntroStarter");
    RegisterIntroLoading(registry);
    RegisterSplashScene(registry);
    RegisterAnimEventsLoadScene(registry);
    RegisterOpeningSkip(registry);
}

} // namespace game
