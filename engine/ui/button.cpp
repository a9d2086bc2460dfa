#include "engine/ui/button.hpp"

#include "engine/core/engine.hpp"

namespace engine {

void Button::Press() {
    if (!IsActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    if (GetEngine().Tracing()) {
        GetEngine().Trace("click " + GetObject()->Path());
    }
    onClick.Invoke();
}

void Button::OnPointerClick(const PointerEventData& e) {
    if (e.button != PointerButton::Primary) {
        return;
    }
    Press();
}

void Button::OnSubmit() {
    Press();
    // The listeners may have turned it off; only a live button shows the press.
    if (IsActiveAndEnabled() && IsInteractable()) {
        FlashPressed();
    }
}

} // namespace engine
