#include "game/ui/custom_button.hpp"

#include "engine/core/engine.hpp"

namespace game {

bool CustomButton::ActiveAndInteractable() const {
    return IsActiveAndEnabled() && IsInteractable();
}

void CustomButton::PressDown() {
    if (!ActiveAndInteractable()) {
        return;
    }
    if (GetEngine().Tracing()) {
        GetEngine().Trace("press " + GetObject()->Path());
    }
    m_OnDown.Invoke();
}

void CustomButton::PressUp() {
    if (!ActiveAndInteractable()) {
        return;
    }
    m_OnUp.Invoke();
}

// The selectable's own press handling (selection, pressed look) is left out on purpose: a
// player's half of the screen must not change colour or steal the keyboard focus on every tap.
void CustomButton::OnPointerDown(const engine::PointerEventData& e) {
    if (e.button != engine::PointerButton::Primary) {
        return;
    }
    PressDown();
}

void CustomButton::OnPointerUp(const engine::PointerEventData& e) {
    if (e.button != engine::PointerButton::Primary) {
        return;
    }
    PressUp();
}

void CustomButton::OnSubmit() {
    PressDown();
    PressUp();
    // The listeners may have switched it off.
    if (!ActiveAndInteractable()) {
        return;
    }
    DoStateTransition(State::Pressed, false);
    StartRoutine(OnFinishSubmit(), "OnFinishSubmit");
}

engine::Routine CustomButton::OnFinishSubmit() {
    const float fadeTime = fadeDuration;
    float elapsedTime = 0;
    while (elapsedTime < fadeTime) {
        elapsedTime += GetEngine().GetTime().unscaledDeltaTime;
        co_await engine::NextFrame();
    }
    if (!IsActiveAndEnabled()) {
        // Switching off already showed the normal look.
        co_return;
    }
    // Bring the selectable's bookkeeping up to date first; when that moved it to a new state
    // it has already faded there.
    const State before = CurrentState();
    RefreshState();
    if (CurrentState() == before) {
        DoStateTransition(CurrentState(), false);
    }
}

} // namespace game
