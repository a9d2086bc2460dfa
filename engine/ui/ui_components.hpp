#pragma once
// Registers the drawing UI types for scene files: Graphic (abstract base: color,
// raycastTarget, enabled), Image, Text, Canvas, CanvasGroup and GridLayoutGroup. Field names
// are the C++ member names. The controls (selectables, buttons, scroll view, event system)
// register themselves in their own function.
namespace engine {

class Registry;

void RegisterUiDrawing(Registry& registry);

} // namespace engine
