/*
 * Switches scenes in two steps: a request reads and parses a scene file, and ApplyPending later
 * hands the parsed description to the engine. Load reads on the spot and leaves its result in
 * pendingScene, while LoadAsync adds an AsyncLoad to `loads`, parsed on its own thread or at once.
 * ApplyPending collects both, passes at most one description to engine.SetScene and reports the
 * outcome through the load's operation. Switch builds the new scene completely before it replaces
 * the active one.
 */
#include "engine/scene/scene_loader.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"

namespace engine {

// A background load: the worker thread reads and parses; the main thread builds.
struct SceneLoader::AsyncLoad {
    std::shared_ptr<SceneLoadOperation> op;
    std::thread worker;
    // Set last by the worker with release order. The main thread may read desc and error only
    // after an acquire load has seen it true.
    std::atomic<bool> finished{false};
    std::shared_ptr<const SceneDesc> desc;
    std::string error;
};

SceneLoader::SceneLoader(Registry* registry, std::string scenesDir, bool threads)
    : library(registry, std::move(scenesDir)), backgroundThreads(threads) {}

// Destroying a std::thread that is still joinable ends the program, and the workers use `library`,
// so each is waited for here.
SceneLoader::~SceneLoader() {
    for (auto& l : loads) {
        if (l->worker.joinable()) {
            l->worker.join();
        }
    }
}

bool SceneLoader::Load(Engine& engine, const std::string& name) {
    std::string error;
    auto desc = library.LoadScene(name, error);
    if (!desc) {
        engine.ReportBuildFault("scene '" + name + "'", "Can't load scene: " + error);
        return false;
    }
    // A second Load before the next ApplyPending replaces the first; a failed one leaves the
    // earlier request standing.
    pendingScene = std::move(desc);
    return true;
}

std::shared_ptr<SceneLoadOperation> SceneLoader::LoadAsync(Engine&, const std::string& name) {
    auto load = std::make_unique<AsyncLoad>();
    load->op = std::make_shared<SceneLoadOperation>();
    load->op->sceneName = name;
    // The worker can hold a plain pointer because the AsyncLoad stays at its address when its
    // unique_ptr moves into `loads` or the vector grows.
    AsyncLoad* raw = load.get();
    SceneLibrary* lib = &library;
#ifdef __EMSCRIPTEN__
    constexpr bool threads = false; // no worker threads in the browser build
#else
    const bool threads = backgroundThreads;
#endif
    if (!threads) {
        // Parse now; the rest (progress, held activation, the build) goes as usual.
        raw->desc = lib->LoadScene(name, raw->error);
        raw->finished = true;
    } else {
        raw->worker = std::thread([raw, lib, name] {
            raw->desc = lib->LoadScene(name, raw->error);
            raw->finished.store(true, std::memory_order_release);
        });
    }
    auto op = load->op;
    loads.push_back(std::move(load));
    return op;
}

bool SceneLoader::Switch(Engine& engine, const SceneDesc& desc) {
    // Build and resolve first, so that a broken file leaves the running scene alone.
    auto next = std::make_unique<Scene>(desc.name);
    SceneLibrary::Prepared prepared;
    std::string error;
    if (!library.Prepare(engine, desc, *next, prepared, error)) {
        engine.ReportBuildFault("scene '" + desc.name + "'", "Can't load scene: " + error);
        return false;
    }
    // `next` is empty after the move, so Commit works on the reference the engine returns.
    Scene& active = engine.ReplaceActiveScene(std::move(next));
    library.Commit(engine, active, prepared);
    return true;
}

void SceneLoader::ApplyPending(Engine& engine) {
    std::shared_ptr<const SceneDesc> next = std::move(pendingScene);
    pendingScene.reset();
    SceneLoadOperation* activating = nullptr;
    for (auto& l : loads) {
        if (!l->finished.load(std::memory_order_acquire) || l->op->isDone || l->op->failed) {
            if (!l->finished.load(std::memory_order_acquire)) {
                l->op->progress = std::max(l->op->progress, 0.1f);
            }
            continue;
        }
        if (l->worker.joinable()) {
            l->worker.join();
        }
        if (!l->desc) {
            l->op->failed = true;
            l->op->error = l->error;
            l->op->isDone = true;
            engine.ReportBuildFault("scene '" + l->op->sceneName + "'",
                                    "Can't load scene: " + l->error);
            continue;
        }
        // Parsed but not active. A load stays at 0.9 while activation is held back, or when
        // another load was taken first in this call, and is looked at again on the next call.
        l->op->progress = 0.9f;
        // The first ready load wins, and its description takes the place of one asked for through
        // Load.
        if (l->op->allowSceneActivation && !activating) {
            next = l->desc;
            activating = l->op.get();
        }
    }
    bool switched = false;
    if (next) {
        // A change asked for by name counts as the last load, as SetScene's does.
        switched = engine.SetScene(next);
    }
    if (activating) {
        activating->isDone = true;
        if (switched) {
            activating->progress = 1;
        } else {
            activating->failed = true;
            activating->error = "scene '" + activating->sceneName + "' did not build";
        }
    }
    // Only the bookkeeping goes; a caller still holding the shared operation can read its result.
    loads.erase(std::remove_if(loads.begin(), loads.end(), [](auto& l) { return l->op->isDone; }),
                loads.end());
}

Object* SceneLoader::Instantiate(Engine& engine, const ObjectDesc& desc, Object* parent) {
    std::string error;
    Object* o = library.Instantiate(engine, desc, parent, error);
    if (!o) {
        engine.ReportBuildFault("a copy of '" + desc.name + "'", error);
    }
    return o;
}

std::shared_ptr<SceneLoader> SceneFiles(Registry* registry, std::string scenesDir,
                                        bool backgroundThreads) {
    return std::make_shared<SceneLoader>(registry, std::move(scenesDir), backgroundThreads);
}

SceneLibrary& LibraryOf(Engine& engine) {
    // SceneLoader is the one kind of scene switching there is.
    return static_cast<SceneLoader*>(engine.Scenes())->Library();
}

} // namespace engine
