/*
 * Finds the particle system by its path on each call and registers the operation under the name
 * that animation events use.
 */
#include "game/match/anim_events.hpp"

#include "engine/fx/particle_system.hpp"
#include "engine/scene/registry.hpp"
#include "game/match/match_lookups.hpp"

namespace game {

void AnimEvents::StopShieldParticles() {
    auto* effect = match::ComponentOn<engine::ParticleSystem>(
        match::FindBelow(GetObject(), "ShieldMask/HandMesh/ShieldParticle"), "ParticleSystem");
    // Without the effect the event does nothing.
    if (effect) {
        effect->Stop(true);
    }
}

void RegisterAnimEvents(engine::Registry& registry) {
    registry.Register<AnimEvents>("AnimEvents")
        .Op("StopShieldParticles", &AnimEvents::StopShieldParticles);
}

} // namespace game
