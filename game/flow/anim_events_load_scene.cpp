// The opening scenes' half of AnimEvents: the title animation's last event moves on to the
// "Loading" scene. (The match's half, the shield's sparkle, lives with the match.)
#include "game/flow/anim_events_load_scene.hpp"

#include "engine/core/engine.hpp"
#include "engine/scene/registry.hpp"
#include "game/match/anim_events.hpp"

namespace game {

void AnimEvents::LoadScene() {
    GetEngine().LoadScene("Loading");
}

void RegisterAnimEventsLoadScene(engine::Registry& registry) {
    // The same type as the match registers: whichever runs first creates it, the other adds.
    registry.Register<AnimEvents>("AnimEvents").Op("LoadScene", &AnimEvents::LoadScene);
}

} // namespace game
