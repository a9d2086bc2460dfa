#pragma once
// What the game hands the engine at start-up: its first scene and its component types.
#include "engine/platform/runtime.hpp"

namespace game {

engine::GameEntry Entry();

} // namespace game
