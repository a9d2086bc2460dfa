#pragma once
// The settings panel's two switches, one for sound effects and one for music. Each flips its
// flag in the sound manager, shows its off mark while that flag is off and saves both flags.
#include "engine/core/component.hpp"

namespace game {

class SoundSettings : public engine::Component {
    FLINCH_COMPONENT(SoundSettings, engine::Component)
  public:
    // Shows the off marks of the switches that are off. The panel starts with both hidden.
    void InitialiseSoundSettings();
    void SoundOnOff();
    void MusicOnOff();

    // Fires once before the first frame.
    void Start() override;

  private:
    void ShowOffMark(const char* path, bool shown);
    void SaveSwitches();
};

} // namespace game
