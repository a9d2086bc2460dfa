#pragma once
// The main menu shows the sound switch twice: the menu's own sound button and the settings
// panel's two switches. Each of them only updates its own off mark, so while the settings
// panel is open this keeps all three marks in step with the sound manager's switches; a
// player never sees "sound off" on one and "sound on" on the other.
#include "engine/core/component.hpp"

namespace engine {
class Image;
class Object;
class Registry;
} // namespace engine

namespace game {

class SoundMarksMirror : public engine::Component {
    FLINCH_COMPONENT(SoundMarksMirror, engine::Component)
  public:
    engine::Object* menuSoundOffImage = nullptr; // active while effects and music are both off
    engine::Image* soundSwitchMark = nullptr;    // enabled while sound is off
    engine::Image* musicSwitchMark = nullptr;    // enabled while music is off

    // Fires when the panel opens, and every frame while it is open.
    void OnEnable() override;
    void Update() override;

  private:
    void Mirror();
};

void RegisterSoundMarksMirror(engine::Registry& registry);

} // namespace game
