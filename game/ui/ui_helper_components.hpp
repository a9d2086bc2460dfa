#pragma once
// The component types of the interface helpers and diagnostics: the content size fitter,
// the frame-rate counter and the log overlay.
namespace engine {
class Registry;
}

namespace game {

void RegisterUiHelperComponents(engine::Registry& registry);

} // namespace game
