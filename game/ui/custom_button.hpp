#pragma once
// A control that reports the moment a finger goes down on it and the moment it is lifted,
// rather than a finished click, so a slap starts in the frame the screen is touched. It keeps
// the selectable's highlight, navigation and disabled look, but a press neither selects it
// nor shows the pressed look; only a keyboard submit flashes that.
#include "engine/core/routine.hpp"
#include "engine/scene/event.hpp"
#include "engine/ui/selectable.hpp"

namespace game {

class ButtonOnDownEvent : public engine::Event {};
class ButtonOnUpEvent : public engine::Event {};

class CustomButton : public engine::Selectable {
    FLINCH_COMPONENT(CustomButton, engine::Selectable)
  public:
    ButtonOnDownEvent m_OnDown;
    ButtonOnUpEvent m_OnUp;

    // Read, add listeners to, or assign a new event.
    ButtonOnDownEvent& onDown() { return m_OnDown; }
    ButtonOnUpEvent& onUp() { return m_OnUp; }

    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
    void OnSubmit() override;

    // Ends the pressed look of a submit once the fade duration has passed in real time.
    engine::Routine OnFinishSubmit();

  private:
    bool ActiveAndInteractable() const;
    void PressDown();
    void PressUp();
};

} // namespace game
