#pragma once
// What the game hands the engine at start-up: its first scene and its component types.
#include "engine/platform/runtime.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/host.hpp"

namespace game {

engine::GameEntry Entry();

// Every process-wide static of the game (global variables, sound manager, gameplay manager,
// launch options, rate prompt, daily reward and its clock, log overlay, the keyboard the key
// labels name)
// back to a fresh process's values.
void ResetStatics();

// A copy of what ResetStatics resets, but the keyboard's: the process-wide state of one game.
// Something that runs a game of its own next to another in the same process (an online duel's
// two sides in a test) keeps its game's copy and puts it in place while that game runs.
class GameStatics {
  public:
    GameStatics();
    ~GameStatics();
    GameStatics(const GameStatics&) = delete;
    GameStatics& operator=(const GameStatics&) = delete;
    void Save();          // what the statics hold now
    void Restore() const; // back into the statics
  private:
    struct Values;
    std::unique_ptr<Values> values;
};

// The scene files: $FLINCH_SCENES when set, else the folder the build was configured with.
std::string ScenesDir();

// The game assembled headless with time stepped by hand (bots, tests, fuzz targets and
// benchmarks): its components, its statics reset around the engine, an in-memory store, loads
// ready on the frame. The sounds are made here, at once (the clip bank is process-wide).
// `scenesDir` empty: ScenesDir().
engine::HostOptions HeadlessHost(uint32_t seed, std::string scenesDir = {});

} // namespace game
