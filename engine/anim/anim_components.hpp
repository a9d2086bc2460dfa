#pragma once
// Scene-file names for the animation components.
namespace engine {

class Registry;

// "Animator", with its controller fields and the operations buttons bind to.
void RegisterAnimation(Registry& registry);

} // namespace engine
