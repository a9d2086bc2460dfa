#pragma once
// Operations for animation events of the hand templates. StopShieldParticles ends the
// shield's sparkle ("ShieldMask/HandMesh/ShieldParticle" below this object) when the
// shield's animation says so, so that a popped shield leaves no sparks behind.
#include "engine/core/component.hpp"

namespace engine {
class Registry;
}

namespace game {

class AnimEvents : public engine::Component {
    FLINCH_COMPONENT(AnimEvents, engine::Component)
  public:
    // Stops the effect and its child effects from emitting.
    void StopShieldParticles();
    void LoadScene(); // loads "Loading" at once; in game/flow/anim_events_load_scene.cpp
};

void RegisterAnimEvents(engine::Registry& registry);

} // namespace game
