#include <memory>

#include "engine/core/engine.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/scene/registry.hpp"

namespace engine {

void RegisterEngineComponents(Registry& registry) { (void)registry; }

std::unique_ptr<InputDispatcher> MakeStandardDispatcher(Engine& engine) {
    (void)engine;
    return nullptr;
}

} // namespace engine
