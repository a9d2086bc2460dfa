#pragma once
// "Tap for sound": a browser plays nothing before the player's first tap or key, so until the
// device starts its sound this shows `hint`, and hides it from the frame sound can be heard
// (and whenever all sound is switched off, when there is nothing to wait for).
#include "engine/core/component.hpp"

namespace engine {
class Object;
}

namespace game {

class SoundStartHint : public engine::Component {
    FLINCH_COMPONENT(SoundStartHint, engine::Component)
  public:
    engine::Object* hint = nullptr;

    void OnEnable() override;
    void Update() override;

  private:
    void Show();
};

} // namespace game
