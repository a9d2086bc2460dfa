#pragma once
// The engine assembled for a game: the registry with every engine component and the game's,
// a settings store, the mixer, the engine and the UI event system as its input dispatcher.
// The one assembly every host uses: the runtime drives it from a backend; the bots, the tests,
// the fuzz targets and the benchmarks step it by hand, headless.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/mixer.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/input.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"

namespace engine {

struct HostOptions {
    uint32_t seed = 1;
    std::string scenesDir; // folder with <Scene>.json and templates/
    // The store the game saves into, owned by the caller; null: the host's own in-memory one.
    SettingsStore* settings = nullptr;
    // Time stepped by hand wants loads ready on the frame they are asked for.
    bool backgroundThreads = false;
    bool animatorHistory = true;
    // The game's component types, registered after the engine's.
    std::function<void(Registry&)> registerComponents;
    // The game's process-wide state back to how a fresh process has it: called before the
    // engine is made and after it has gone, so that nothing one engine left (a saved value
    // read, a switch, a reference to an object, which stays null: object ids are unique in
    // the process and never reused) reaches the next.
    std::function<void()> resetStatics;
};

class Host {
  public:
    explicit Host(HostOptions options);
    // Virtual: games made on a host (the bots' HeadlessGame) are owned and deleted as hosts.
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Engine& GetEngine() { return *engine; }
    Mixer& GetMixer() { return mixer; }
    SettingsStore& Settings() { return *settings; }
    // The component types by name (scene libraries of the caller's own read files with it).
    Registry& GetRegistry() { return registry; }
    // The in-memory store when the host owns it (no store was handed in), else null.
    MemorySettingsStore* MemorySettings() { return ownsSettings ? &memory : nullptr; }

    // One frame of `dt`; then the releases of this frame's taps are queued for the next.
    // Audio is the backend's (the runtime) or Step's.
    void RunFrame(float dt);
    // One frame of `dt` headless: RunFrame, then the mixer renders that long into nothing.
    void Step(float dt);
    // A finger (or a mouse button) goes down at a reference point in the next frame and up in
    // the frame after.
    void QueueTap(Vec2 point, PointerButton button = PointerButton::Primary);
    // The middle of an active object's box on the reference screen; false when it is absent.
    bool CentreOf(const std::string& path, Vec2& out) const;

    // While on, the trace lines of the last frame are kept (FrameTrace); off by default, so
    // that a plain step keeps nothing.
    void CollectFrameTrace(bool on);
    const std::vector<std::string>& FrameTrace() const { return frameTrace; }
    // Every traced line with its game time ("scene Level", "cue slap", ...), when set. Taken
    // up at the next frame; while neither this nor CollectFrameTrace listens, the engine
    // traces nothing.
    std::function<void(float, std::string_view)> trace;

  private:
    void Frame(float dt);
    void QueueReleases();

    HostOptions options;
    // Declared before the engine so that they outlive it.
    Registry registry;
    MemorySettingsStore memory;
    SettingsStore* settings = nullptr;
    bool ownsSettings = false;
    Mixer mixer{48000};
    std::unique_ptr<Engine> engine;
    std::unique_ptr<InputDispatcher> dispatcher;
    std::vector<PlatformEvent> releaseNextFrame;
    int nextFinger = 0;
    double audioOwed = 0; // samples not yet rendered (steps need not be whole samples)
    bool collectFrameTrace = false;
    bool listening = false;
    std::vector<std::string> frameTrace;
};

// Registers every component type the engine provides (UI, animation, audio, particles).
void RegisterEngineComponents(Registry& registry);
// The UI event system, as the engine's input dispatcher.
std::unique_ptr<InputDispatcher> MakeStandardDispatcher(Engine& engine);

} // namespace engine
