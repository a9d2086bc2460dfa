#pragma once
// The engine: owns the loaded scenes, the clock, the routines and the frame loop.
// RunFrame(dt) is the whole frame, in this order:
//   1. advance the clock (scaled and unscaled)
//   2. apply a pending scene change
//   3. start new components
//   4. input: whole-screen state, then the dispatcher (press/release handlers run here),
//      application pause/resume/quit
//   5. frame steps (Update)
//   6. due routines, in start order
//   7. late phases: animation, scroll views, particles
//   8. draw (into the frame's DrawList)
//   9. end-of-frame routines
//  10. deferred destruction
// Nothing here reads a wall clock: time only moves by the dt handed to RunFrame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/build_platform.hpp"
#include "engine/core/component.hpp"
#include "engine/core/draw.hpp"
#include "engine/core/draw_context.hpp"
#include "engine/core/input.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene_switching.hpp"

namespace engine {

class Registry;
class SettingsStore;
class Mixer;
struct ObjectDesc;
struct SceneDesc;

class Scene {
  public:
    explicit Scene(std::string n) : name(std::move(n)) {}
    const std::string& Name() const { return name; }
    const std::vector<std::unique_ptr<Object>>& Roots() const { return roots; }

  private:
    friend class Engine;
    friend class Object;
    friend class SceneBuilder;
    std::string name;
    std::vector<std::unique_ptr<Object>> roots;
};

// A background scene load. Progress runs 0..0.9 while the file is read and parsed off the
// main thread, stays at 0.9 while activation is held back, and becomes 1 with done once the
// scene has replaced the current one.
struct SceneLoadOperation {
    std::string sceneName;
    bool allowSceneActivation = true;
    float progress = 0;
    bool isDone = false;
    bool failed = false;
    std::string error;
};

struct Time {
    float time = 0; // scaled seconds since start
    float unscaledTime = 0;
    float deltaTime = 0; // this frame's scaled step
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    int frameCount = 0;
    int64_t ticks = 0; // scaled time in microseconds (exact, for waits)
    int64_t unscaledTicks = 0;
};

struct EngineOptions {
    Registry* registry = nullptr;      // components by name (operations, routines)
    SettingsStore* settings = nullptr; // required by components that save
    Mixer* mixer = nullptr;            // audio sources play through it when set
    uint32_t seed = 1;
    // Scene switching (engine/scene/scene_loader.hpp: SceneFiles); required to load scenes
    // and to copy objects from files.
    std::shared_ptr<SceneSwitching> scenes;
    // Animators keep the list of every state they entered (Animator::PlayedStates), which
    // tests and bots read. The game as it ships has no reader and turns it off, so that a
    // long session does not grow the lists.
    bool animatorHistory = true;
};

class Engine {
  public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The frame loop. dt in seconds (negative or not-a-number counts as 0).
    void RunFrame(float dt);
    void QueueEvent(const PlatformEvent& e) { pendingEvents.push_back(e); }
    const DrawList& Frame() const { return frame; }

    // Clock.
    const Time& GetTime() const { return time; }
    float Now() const { return time.time; }
    float DeltaTime() const { return time.deltaTime; }
    void SetTimeScale(float s) { time.timeScale = s < 0 ? 0 : s; }

    // Services.
    Random& GetRandom() { return random; }
    Input& GetInput() { return input; }
    Registry* GetRegistry() const { return options.registry; }
    SettingsStore* Settings() const { return options.settings; }
    Mixer* GetMixer() const { return options.mixer; }
    SceneSwitching* Scenes() const { return scenes.get(); }
    void SetInputDispatcher(InputDispatcher* d) { dispatcher = d; }
    bool KeepsAnimatorHistory() const { return options.animatorHistory; }
    void SetAnimatorHistory(bool keep) { options.animatorHistory = keep; }
    // Called for every traceable event ("scene Level", "cue Slap", ...), with the game time.
    std::function<void(float, std::string_view)> trace;
    // Whether anything listens: callers that build a line check first, so an untraced frame
    // spends nothing on text.
    bool Tracing() const { return static_cast<bool>(trace); }
    // Step 8 builds the frame's draw list. A run that nothing looks at (bot matches, the
    // simulation benchmark) may switch it off: no hook depends on it, and hit tests walk the
    // tree on their own. Off, the frame's list is left empty.
    void SetDrawing(bool on);
    bool Drawing() const { return drawing; }
    // What the window shows beyond the reference screen (the backend says, each frame); the
    // draw list is carried into it (FillScreenEdges). The reference screen by default.
    void SetScreenArea(const ScreenArea& area) { screenArea = area; }
    const ScreenArea& GetScreenArea() const { return screenArea; }
    void Trace(std::string_view what) {
        if (trace) {
            trace(time.time, what);
        }
    }
    // Backend-provided services the game may call.
    std::function<void(const std::string&)> openUrl;
    // The platform the game runs on, for scene data that differs by store: "android", "ios",
    // "windows", "mac", "linux", or "web" (a browser on anything else). The runtime takes it
    // from its backend; the build's own system until then.
    std::string platform = BuildPlatform();
    std::function<void(bool)> keepScreenOn;
    // A short buzz in the hands of player 1 or 2 (their pad's rumble, a phone's vibration);
    // strength 0..1. Unset: nothing to shake.
    std::function<void(int player, float strength, float seconds)> buzz;
    // True while sound cannot be heard until the player's first tap or key (unset: never).
    std::function<bool()> audioWaitsForGesture;
    // The screen from which the system's Back leaves the game when nothing on it takes the
    // Back (the main menu with no pop-up up); empty: Back never leaves. Then leaveGame runs:
    // a page goes back in the browser's history, a phone's app ends. Unset: nothing.
    std::string homeScene;
    std::function<void()> leaveGame;

    // Objects.
    // Creates an empty active object under `parent` (nullptr: a root of the active scene).
    Object* CreateObject(std::string name, Object* parent = nullptr);
    // Builds a copy of a template description (or of an object's source description)
    // under `parent`; nullptr when `desc` is null.
    Object* Instantiate(const ObjectDesc* desc, Object* parent);
    Object* Instantiate(const Object* original, Object* parent);
    // Deferred to the end of the frame; the object is deactivated at once.
    void Destroy(Object* o);
    void Destroy(Component* c);
    // Moves a root object into the scene that survives scene changes.
    void DontDestroyOnLoad(Object* o);

    // Whole-scene look-up by slash path over the loaded scenes: active objects only. A path
    // may start at any active object ("Menu/Play"); a leading "/" anchors it to a root.
    Object* Find(std::string_view path) const;
    // Every component of T on active objects, in scene order (depth first, child order).
    template <class T> std::vector<T*> FindAll() const {
        std::vector<T*> out;
        ForEachActiveComponent([&](Component* c) {
            if (c->Is<T>()) {
                out.push_back(static_cast<T*>(c));
            }
        });
        return out;
    }
    template <class T> T* FindFirst() const {
        T* found = nullptr;
        ForEachActiveComponent([&](Component* c) {
            if (!found && c->Is<T>()) {
                found = static_cast<T*>(c);
            }
        });
        return found;
    }
    void ForEachActiveComponent(const std::function<void(Component*)>& fn) const;

    // Scenes.
    // Loads at the start of the next frame. False (with the reason logged, current scene
    // kept) when the file is missing or invalid.
    bool LoadScene(const std::string& name);
    // Reads and parses on a worker thread; builds on the main thread once allowed.
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name);
    const std::string& ActiveSceneName() const;
    Scene* ActiveScene() const { return active.get(); }
    Scene* PersistentScene() const { return persistent.get(); }
    // Replaces the scene now (tests and start-up): builds `desc` as the active scene; false
    // (reported, the current scene kept) when it does not build.
    bool SetScene(std::shared_ptr<const SceneDesc> desc);
    // For scene switching: `next`, built, becomes the active scene in place of the current
    // one, which is torn down now. Returns the new active scene.
    Scene& ReplaceActiveScene(std::unique_ptr<Scene> next);
    bool LastLoadFailed() const { return lastLoadFailed; }
    // Scene loads and template copies that could not be built, counted over the run, and the
    // reason for the last one (the file and the object it stopped at). Each one is logged as
    // it happens; the running scene stays as it was. Hosts compare the count to notice a new
    // one (the runtime ends a run whose first scene did not build, the game shows it).
    uint64_t BuildFaultCount() const { return buildFaults; }
    const std::string& LastBuildFault() const { return lastBuildFault; }
    // What did not build, for a player: "scene 'Level'" or "a copy of 'Hand_Light'".
    const std::string& LastBuildFaultSubject() const { return lastBuildFaultSubject; }
    // Logs `message` and counts it as a build fault of `subject`.
    void ReportBuildFault(const std::string& subject, const std::string& message);

    // Application.
    void ApplicationPause(bool paused);
    void Quit();
    bool QuitRequested() const { return quitRequested; }

    // Routines (components call these through their own StartRoutine/StopRoutine).
    RoutineHandle StartRoutine(Component* owner, Routine routine, std::string_view name);
    void StopRoutines(Component* owner, std::string_view name);
    void StopRoutine(RoutineHandle h);
    void StopAllRoutines(Component* owner);
    bool IsRunning(RoutineHandle h) const;
    size_t RoutineCount() const;

    // Objects that exist in this engine (built, not yet freed), counted by Object itself.
    size_t ObjectCount() const { return objectCount; }

  private:
    // Life-cycle plumbing: objects, components, the scene builder and routine awaiters tell
    // the engine what happened to them.
    friend class Object;
    friend class Component;
    friend class SceneBuilder;
    friend class SceneLibrary;
    friend struct WaitAwaiter;
    void OnComponentAdded(Component* c);
    void ObjectActivated(Object* o);
    void ObjectDeactivated(Object* o);
    void CountObject(bool made) { made ? ++objectCount : --objectCount; }
    // Called on every change to which objects and components the scenes hold, which are
    // active and in what order; the frame's phases reuse their list of the active components
    // for as long as nothing of that changes.
    void TreeChanged() { ++treeVersion; }
    // The wait the running routine has just begun (its awaiter calls this).
    void ScheduleWait(const WaitRequest& w);

    struct Impl;
    class ActiveComponents;
    void ApplyPendingScene();
    void StartNewComponents();
    void DispatchInput();
    void StepComponents();
    void ResumeRoutines(bool endOfFrame);
    void LatePhasesStep();
    void DrawFrame();
    void DestroyPending();
    void CollectActive(std::vector<Component*>& out) const;
    void DrawObject(Object* o, const Affine& parentWorld, Vec2 parentSize, Vec2 parentPivot,
                    DrawContext& ctx);
    void DestroyNow(Object* o);
    void TearDownScene(Scene* s);

    EngineOptions options;
    std::shared_ptr<SceneSwitching> scenes;
    std::unique_ptr<Impl> impl;
    Time time;
    Random random;
    Input input;
    InputDispatcher* dispatcher = nullptr;
    std::vector<PlatformEvent> pendingEvents;
    std::unique_ptr<Scene> active;
    std::unique_ptr<Scene> persistent;
    DrawList frame;
    bool drawing = true;
    ScreenArea screenArea;
    DrawContext drawContext;
    uint64_t treeVersion = 1;
    bool quitRequested = false;
    bool paused = false;
    bool lastLoadFailed = false;
    uint64_t buildFaults = 0;
    std::string lastBuildFault;
    std::string lastBuildFaultSubject;
    size_t objectCount = 0;

  public:
    // The hit targets of the current frame's layout, topmost first (the event system's view).
    // The list is the engine's own and stays valid until the next call.
    const std::vector<HitTarget>& HitTargets();

  private:
    DrawContext hitContext;            // the hit-only traversal, reused from call to call
    std::vector<HitTarget> hitTargets; // its result
};

// Template bodies that need Engine.
template <class T> T* Object::GetComponent() const {
    for (auto& c : components) {
        if (!c->destroyed && c->Is<T>()) {
            return static_cast<T*>(c.get());
        }
    }
    return nullptr;
}
template <class T>
void Object::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy) {
        return;
    }
    for (auto& c : components) {
        if (!c->destroyed && c->Is<T>()) {
            out.push_back(static_cast<T*>(c.get()));
        }
    }
    for (auto& ch : children) {
        ch->GetComponentsInChildren(out, includeInactive);
    }
}
template <class T> T* Object::GetComponentInChildren(bool includeInactive) const {
    // The first in the same depth-first order GetComponentsInChildren lists them in.
    if (!includeInactive && !activeInHierarchy) {
        return nullptr;
    }
    for (auto& c : components) {
        if (!c->destroyed && c->Is<T>()) {
            return static_cast<T*>(c.get());
        }
    }
    for (auto& ch : children) {
        if (T* found = ch->template GetComponentInChildren<T>(includeInactive)) {
            return found;
        }
    }
    return nullptr;
}
template <class T> T* Object::GetComponentInParent() const {
    for (const Object* o = this; o != nullptr; o = o->parent) {
        if (T* c = o->GetComponent<T>()) {
            return c;
        }
    }
    return nullptr;
}
template <class T, class... Args> T* Object::AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
}
inline uint64_t RefObjectId(const Object* o) {
    return o->Id();
}
inline uint64_t RefObjectId(const Component* c) {
    return c->GetObject()->Id();
}
template <class T> Ref<T>::Ref(T* p) : ptr(p), objectId(p ? RefObjectId(p) : 0) {}
template <class T> T* Ref<T>::Get() const {
    return (ptr && IsObjectAlive(objectId)) ? ptr : nullptr;
}

} // namespace engine
