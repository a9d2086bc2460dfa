#pragma once
// A click button: a selectable whose onClick fires when a press is released over it, or when
// it is submitted from the keyboard, and only while it is interactable.
#include "engine/scene/event.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {

class Button : public Selectable {
    FLINCH_COMPONENT(Button, Selectable)
  public:
    Event onClick;

    // Fires onClick when active and interactable (what a click and a submit both do).
    void Press();

    void OnPointerClick(const PointerEventData& e) override;
    void OnSubmit() override;
};

} // namespace engine
