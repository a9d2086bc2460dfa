#pragma once
// Registers the particle effect components with a registry (scene type "ParticleSystem").
namespace engine {

class Registry;

void RegisterFx(Registry& registry);

} // namespace engine
