#pragma once
// What the frame loop asks of scene switching. Scene files, their parsing and building live
// above the frame loop (engine/scene/scene_loader.hpp implements this); the engine only
// holds the active and the persistent scene, hands requests on and asks, once a frame
// (step 2), for a change that is due.
#include <memory>
#include <string>

namespace engine {

class Engine;
class Object;
struct ObjectDesc;
struct SceneDesc;
struct SceneLoadOperation;

class SceneSwitching {
  public:
    virtual ~SceneSwitching() = default;
    // Reads `name` now for a change at the start of the next frame. False (with the reason
    // reported as a build fault, the current scene kept) when the file is missing or invalid.
    virtual bool Load(Engine& engine, const std::string& name) = 0;
    // Reads and parses on a worker thread; builds on the main thread once allowed.
    virtual std::shared_ptr<SceneLoadOperation> LoadAsync(Engine& engine,
                                                          const std::string& name) = 0;
    // Builds `desc` as the active scene now; false (reported, the current scene kept) when it
    // does not build.
    virtual bool Switch(Engine& engine, const SceneDesc& desc) = 0;
    // Frame step 2: the scene asked for since the last frame, or a background load that is
    // ready and allowed to activate, replaces the active scene.
    virtual void ApplyPending(Engine& engine) = 0;
    // A copy of a scene or template file's object under `parent` (null: a root of the
    // active scene); null, reported as a build fault, when it does not build.
    virtual Object* Instantiate(Engine& engine, const ObjectDesc& desc, Object* parent) = 0;
};

} // namespace engine
