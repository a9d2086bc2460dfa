#pragma once
// The component types of the sound subsystem, for the registry, and the clips they play.
#include "game/sound/sound_bank.hpp"

namespace engine {
class Registry;
}

namespace game {

void RegisterSoundComponents(engine::Registry& registry);

} // namespace game
