/*
 * Derives a control's look from its inputs. Pointer events change two counters and FlashPressed
 * sets a deadline; Evaluate turns these, interactability and selection into one state, and
 * RefreshState starts a transition when that differs from the stored one. Selection lives in the
 * event system and is asked for each time, and the refresh in Update picks up changes that no call
 * announced.
 */
#include "engine/ui/selectable.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::GroupsAllowInteraction(GetObject());
}

void Selectable::SetInteractable(bool on) {
    if (interactable == on) {
        return;
    }
    interactable = on;
    if (!on && IsSelected()) {
        if (EventSystem* es = EventSystem::For(GetEngine())) {
            es->SetSelected(nullptr);
        }
    }
    RefreshState();
}

Graphic* Selectable::TargetGraphic() const {
    return targetGraphic ? targetGraphic : GetObject()->GetComponent<Graphic>();
}

void Selectable::Select() {
    EventSystem* es = EventSystem::For(GetEngine());
    if (!es) {
        Log("Select on '" + GetObject()->Path() + "': there is no event system to select with");
        return;
    }
    es->SetSelected(GetObject());
}

bool Selectable::SelectedByKeyboard() const {
    EventSystem* es = EventSystem::For(GetEngine());
    return es && es->SelectedByKeyboard();
}

void Selectable::ShowFocus(bool on) {
    // The ring goes around the control's own shape; a control without one rings its target.
    Graphic* host = GetObject()->GetComponent<Graphic>();
    if (!host) {
        host = TargetGraphic();
    }
    if (host) {
        host->SetFocusRing(on);
    }
}

bool Selectable::IsSelected() const {
    EventSystem* es = EventSystem::For(GetEngine());
    return es && es->CurrentSelected() == GetObject();
}

Color Selectable::StateColor(State s) const {
    Color c = normalColor;
    switch (s) {
    case State::Normal:
        break;
    case State::Highlighted:
        c = highlightedColor;
        break;
    case State::Pressed:
        c = pressedColor;
        break;
    case State::Selected:
        c = selectedColor;
        break;
    case State::Disabled:
        c = disabledColor;
        break;
    }
    return {c.r * colorMultiplier, c.g * colorMultiplier, c.b * colorMultiplier,
            c.a * colorMultiplier};
}

void Selectable::OnPointerDown(const PointerEventData& e) {
    if (e.button != PointerButton::Primary) {
        return;
    }
    // A keyboard shortcut presses the control without moving the keyboard selection.
    if (!e.fromKey) {
        Select();
    }
    // A count rather than a flag: with two fingers down, lifting one leaves the control pressed.
    ++pressCount;
    RefreshState();
}

void Selectable::OnPointerUp(const PointerEventData& e) {
    // A release can arrive after OnDisable has cleared the count, which must not go below zero.
    if (e.button != PointerButton::Primary || pressCount == 0) {
        return;
    }
    --pressCount;
    RefreshState();
}

void Selectable::OnPointerEnter(const PointerEventData&) {
    ++hoverCount;
    RefreshState();
}

void Selectable::OnPointerExit(const PointerEventData&) {
    if (hoverCount > 0) {
        --hoverCount;
    }
    RefreshState();
}

void Selectable::OnEnable() {
    state = Evaluate();
    // Called directly because RefreshState would skip the tint when the state is still Normal.
    DoStateTransition(state, true);
}

void Selectable::OnDisable() {
    ShowFocus(false);
    pressCount = 0;
    hoverCount = 0;
    flashUntil = -1;
    state = State::Normal;
    // RefreshState returns early on an inactive control, so the normal look is applied here.
    DoStateTransition(state, true);
}

void Selectable::Update() {
    RefreshState();
}

void Selectable::RefreshState(bool instant) {
    if (!IsActiveAndEnabled()) {
        return;
    }
    // The ring is updated before the state comparison, since a switch between keyboard and pointer
    // selection can leave the state unchanged.
    ShowFocus(IsInteractable() && IsSelected() && SelectedByKeyboard());
    State now = Evaluate();
    if (now != state) {
        state = now;
        DoStateTransition(state, instant);
    }
}

void Selectable::FlashPressed() {
    // Leaves pressCount alone, so IsPressed stays false; the refresh in Update ends the flash once
    // the time has passed.
    flashUntil = GetEngine().GetTime().unscaledTime + fadeDuration;
    RefreshState();
}

Selectable::State Selectable::Evaluate() const {
    // The order of the tests is the priority: a disabled control ignores a held press, and a
    // selected one under the pointer shows Selected, not Highlighted.
    if (!IsInteractable()) {
        return State::Disabled;
    }
    if (pressCount > 0 || GetEngine().GetTime().unscaledTime < flashUntil) {
        return State::Pressed;
    }
    if (IsSelected()) {
        return State::Selected;
    }
    if (hoverCount > 0) {
        return State::Highlighted;
    }
    return State::Normal;
}

void Selectable::DoStateTransition(State s, bool instant) {
    if (Graphic* g = TargetGraphic()) {
        g->CrossFadeColor(StateColor(s), instant ? 0.0f : fadeDuration);
    }
}

} // namespace engine
