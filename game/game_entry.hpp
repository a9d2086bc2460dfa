#pragma once
// What the game hands the engine at start-up: its first scene and its component types.
#include "engine/platform/runtime.hpp"

#include <cstdint>
#include <string>

#include "engine/platform/host.hpp"

namespace game {

engine::GameEntry Entry();

// Every process-wide static of the game (global variables, sound manager, gameplay manager,
// launch options, rate prompt, daily reward and its clock, log overlay, the keyboard the key
// labels name)
// back to a fresh process's values.
void ResetStatics();

// The scene files: $FLINCH_SCENES when set, else the folder the build was configured with.
std::string ScenesDir();

// The game assembled headless with time stepped by hand (bots, tests, fuzz targets and
// benchmarks): its components, its statics reset around the engine, an in-memory store, loads
// ready on the frame. The sounds are made here, at once (the clip bank is process-wide).
// `scenesDir` empty: ScenesDir().
engine::HostOptions HeadlessHost(uint32_t seed, std::string scenesDir = {});

} // namespace game
