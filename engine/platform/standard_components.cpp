// Every component type the engine itself provides, and its input dispatcher.
#include <memory>

#include "engine/anim/anim_components.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/engine.hpp"
#include "engine/fx/fx_components.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_components.hpp"
#include "engine/ui/ui_interaction.hpp"

namespace engine {

// Each engine module adds its own component types to the one registry passed through here, so a
// new module needs its call in this list.
void RegisterEngineComponents(Registry& registry) {
    RegisterUiDrawing(registry);
    RegisterUiInteraction(registry);
    RegisterAnimation(registry);
    RegisterAudio(registry);
    RegisterFx(registry);
}

// The caller alone owns the returned EventSystem, which it sees only as an InputDispatcher.
std::unique_ptr<InputDispatcher> MakeStandardDispatcher(Engine& engine) {
    return std::make_unique<EventSystem>(engine);
}

} // namespace engine
