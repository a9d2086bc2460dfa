#pragma once
// Scene switching over the scene files: the engine's SceneSwitching, with its library of
// scene and template files. Changes asked for by name are read at once and applied at the
// start of the next frame; background loads parse on a worker thread (unless the host steps
// time by hand) and build on the main thread once allowed.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_switching.hpp"
#include "engine/scene/scene_library.hpp"

namespace engine {

class Registry;

class SceneLoader : public SceneSwitching {
  public:
    // `backgroundThreads` false: a background load is parsed on the frame it is asked for,
    // so that it is ready on the same frame whatever the machine's load (time stepped by
    // hand; the browser build never has worker threads).
    SceneLoader(Registry* registry, std::string scenesDir, bool backgroundThreads);
    ~SceneLoader() override;

    SceneLibrary& Library() { return library; }

    bool Load(Engine& engine, const std::string& name) override;
    std::shared_ptr<SceneLoadOperation> LoadAsync(Engine& engine, const std::string& name) override;
    bool Switch(Engine& engine, const SceneDesc& desc) override;
    void ApplyPending(Engine& engine) override;
    Object* Instantiate(Engine& engine, const ObjectDesc& desc, Object* parent) override;

  private:
    struct AsyncLoad;
    SceneLibrary library;
    bool backgroundThreads;
    std::shared_ptr<const SceneDesc> pendingScene;
    std::vector<std::unique_ptr<AsyncLoad>> loads;
};

// The scene files of the folder `scenesDir` (<Scene>.json and templates/), for
// EngineOptions::scenes.
std::shared_ptr<SceneLoader> SceneFiles(Registry* registry, std::string scenesDir,
                                        bool backgroundThreads = true);
// The scene library of an engine made with SceneFiles.
SceneLibrary& LibraryOf(Engine& engine);

} // namespace engine
