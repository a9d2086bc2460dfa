#pragma once
// Registers the UI controls for scene files: Selectable, Button, ScrollRect (the scroll
// view) and KeyMap. Field names are the C++ member names.
namespace engine {

class Registry;

void RegisterUiInteraction(Registry& registry);

} // namespace engine
