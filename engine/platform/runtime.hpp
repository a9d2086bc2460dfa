#pragma once
// The main loop that drives a Backend with the game's host (engine/platform/host.hpp), and
// the command line shared by every target:
//   --headless --scene NAME --seconds S --seed N --data-dir DIR --step S --today DATE
//   --screenshot FILE.png --trace --input FILE and the input flags of input_script.hpp
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/backend.hpp"
#include "engine/platform/host.hpp"
#include "engine/platform/input_script.hpp"

namespace engine {

class Engine;
class Registry;
class Mixer;
class SettingsStore;
class InputDispatcher;

struct RunOptions {
    bool headless = false;
    bool help = false;
    std::string scene;  // empty: the game's first scene
    float seconds = -1; // < 0: until the game quits
    uint32_t seed = 1;  // every run with the same seed draws the same numbers
    bool seedGiven = false;
    std::string dataDir;    // empty: the player's data folder
    std::string screenshot; // saved after `seconds`
    std::vector<ScriptedInput> input;
    bool trace = false;
    float step = 1.0f / 60.0f;              // the first of `steps`
    std::vector<float> steps{1.0f / 60.0f}; // fixed frame steps, repeated in turn
    bool stepGiven = false;                 // --step: a fixed step even in a window
    std::string today;                      // "YYYY-MM-DD": the date the game believes
    std::string recordAudio;                // a WAV file for the mixer's output over the run
    // The saved settings are read as usual, but nothing the run changes is written back
    // (start-up timing: a run that ends after its first frame leaves the folder as it was).
    bool saveNothing = false;
    // Flags the game declares for itself (GameEntry::flags), by name without the dashes.
    std::vector<std::pair<std::string, std::string>> gameFlags;
};

// A flag of the game's own: "--name VALUE".
struct GameFlag {
    std::string name; // without the dashes
    std::string help; // one line for the usage text
};

// Parses argv; false with `error` set on an unknown flag or a bad value.
bool ParseRunOptions(int argc, const char* const* argv, RunOptions& out, std::string& error,
                     const std::vector<GameFlag>& gameFlags = {});
std::string RunUsage(const std::string& program, const std::vector<GameFlag>& gameFlags = {});

struct GameEntry {
    std::string title;
    // The player's data folder by this name (see DefaultSettingsDir); "game" when empty.
    std::string dataFolder;
    std::string firstScene;
    std::string scenesDir; // the folder with the game's <Scene>.json and templates/
    // The main menu: the system's Back leaves the game from there (Engine::homeScene).
    std::string homeScene;
    std::function<void(Registry&)> registerComponents;
    // Puts the game's process-wide state back as a fresh process has it (see HostOptions).
    std::function<void()> resetStatics;
    std::vector<GameFlag> flags;
    // Called once the engine exists, before the first scene loads; may change the first
    // scene (returns the scene to load) and check the game's flags (false: usage error).
    std::function<bool(Engine&, const RunOptions&, std::string& firstScene, std::string& error)>
        onStart;
};

class Runtime {
  public:
    Runtime(const RunOptions& options, const GameEntry& game);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Engine& GetEngine();
    Mixer& GetMixer();
    SettingsStore& Settings();

    // Runs until the game quits or `seconds` of game time have passed. `realtime`: the
    // step is measured with the wall clock (desktop and browser without a script); else
    // the fixed step. Returns the process exit code.
    int Run(Backend& backend, bool realtime);

    // One iteration of the loop, for the browser's animation frame. False once finished.
    bool Tick(Backend& backend, float dt);
    bool Begin(Backend& backend); // loads the first scene; false when it cannot
    int Finish(Backend& backend);

    // Called once, the moment the first frame has been presented.
    std::function<void()> afterFirstFrame;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace engine
