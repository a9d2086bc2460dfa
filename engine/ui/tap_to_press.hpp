#pragma once
// A tap on this object presses another control: the dim layer around a pop-up that closes
// it, as its close button would. It takes presses itself (so nothing below it is reached),
// and a tap counts only when the finger comes up on it again.
//   {"type": "TapToPress", "target": "Canvas/PopUps/PopUpHelp/AnimationHolder/Body/CloseButton"}
#include "engine/core/component.hpp"
#include "engine/ui/event_system.hpp"

namespace engine {

class TapToPress : public Component, public PointerHandler {
    FLINCH_COMPONENT(TapToPress, Component)
  public:
    TapToPress() : PointerHandler(this) {}

    // An object with a Button; pressed only while that button is active and interactable.
    Object* target = nullptr;

    bool WantsPointer() const override { return IsActiveAndEnabled(); }
    void OnPointerClick(const PointerEventData& e) override;
};

} // namespace engine
