#include <memory>

#include "engine/audio/audio_source.hpp"
#include "engine/core/engine.hpp"
#include "engine/fx/fx_components.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/scene/registry.hpp"

namespace engine {

void RegisterEngineComponents(Registry& registry) {
    RegisterAudio(registry);
    RegisterFx(registry);
}

std::unique_ptr<InputDispatcher> MakeStandardDispatcher(Engine& engine) {
    (void)engine;
    return nullptr;
}

} // namespace engine
