#pragma once
// The base of every control: an interactable flag (also ruled by the enclosing canvas
// groups), a state (normal, highlighted, pressed, selected, disabled) and a colour-tint
// transition of its target graphic. Derived controls override the pointer and submit
// handlers; presses only reach them while they are active and interactable.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {

class Selectable : public Component, public PointerHandler {
    FLINCH_COMPONENT(Selectable, Component)
  public:
    enum class State { Normal, Highlighted, Pressed, Selected, Disabled };

    Selectable() : PointerHandler(this) {}

    bool interactable = true;
    // Tinted by the transition; nullptr: the first Graphic on this object.
    Graphic* targetGraphic = nullptr;
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f; // unscaled seconds

    // The own flag and every enclosing canvas group allow it.
    bool IsInteractable() const;
    void SetInteractable(bool on);
    State CurrentState() const { return state; }
    Graphic* TargetGraphic() const;
    // Makes this the event system's selected control.
    void Select();
    bool IsSelected() const;
    bool IsPressed() const { return pressCount > 0; }
    bool IsHighlighted() const { return hoverCount > 0; }
    // The tint a state shows (its colour times colorMultiplier).
    Color StateColor(State s) const;

    bool WantsPointer() const override { return IsActiveAndEnabled() && IsInteractable(); }
    // Derived controls call these first when they override them.
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    // Enter, Space or NumpadEnter while selected (only while interactable).
    virtual void OnSubmit() {}

    // Fires each time it becomes active and enabled: shows its state at once.
    void OnEnable() override;
    // Fires each time it stops being active and enabled: forgets presses, shows normal.
    void OnDisable() override;
    // Fires every frame: follows interactability and selection changes. Overrides call it.
    void Update() override;

    // Moves to the state the flags say, fading (or at once). The event system calls it when
    // the selection changes.
    void RefreshState(bool instant = false);

  protected:
    // Shows the pressed state for a moment without a pointer (keyboard submit).
    void FlashPressed();
    virtual void DoStateTransition(State s, bool instant);

  private:
    State Evaluate() const;
    bool SelectedByKeyboard() const;
    void ShowFocus(bool on);
    State state = State::Normal;
    int pressCount = 0;
    int hoverCount = 0;
    float flashUntil = -1; // unscaled time
};

} // namespace engine
