#pragma once
// The small component on every menu and pop-up panel. Its open state is nothing but the
// "IsOpen" flag of the panel's own animation controller, so the panel's open and close
// animations follow it and there is no second copy to drift out of step.
#include <string>

#include "engine/core/component.hpp"

namespace engine {
class Animator;
class Registry;
} // namespace engine

namespace game {

class Menu : public engine::Component {
    FLINCH_COMPONENT(Menu, engine::Component)
  public:
    // Reads and writes the animation flag "IsOpen". A panel without an animation controller
    // reads closed and ignores writes (with a log line).
    bool IsOpen() const;
    void SetIsOpen(bool value);

    // Deactivates the panel's own object.
    void ResetObject();
    // Deactivates the active object at a whole-scene path; nothing when there is none.
    void DisableObject(std::string gameObjectName);

    // Fires when the panel's object is created: takes the panel's animation controller and
    // makes the panel cover its anchor area exactly.
    void Awake() override;

  private:
    engine::Animator* _animtor = nullptr;
    mutable bool warnedNoAnimator = false;

    bool HasAnimator() const;
};

void RegisterMenu(engine::Registry& registry);

} // namespace game
