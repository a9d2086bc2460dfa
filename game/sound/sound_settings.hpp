#pragma once
// The settings panel's sound controls: a switch for sound effects and one for music, each
// showing an off mark while it is off, and three volumes (all sound, music, effects) set in
// steps with a bar and a percentage each. Every change is heard at once and saved.
#include "engine/core/component.hpp"

namespace game {

class SoundSettings : public engine::Component {
    FLINCH_COMPONENT(SoundSettings, engine::Component)
  public:
    // Volume rows below the panel: "<row>/Bar/Fill" (an image filled to the volume) and
    // "<row>/Value" (its text), for the rows "MasterVolume", "MusicVolume", "EffectsVolume".
    static constexpr int VolumeStep = 10;

    // Shows the marks and volumes as they are. Runs when the component starts and each time
    // the panel opens, so the panel never shows an old state.
    void InitialiseSoundSettings();
    void SoundOnOff();
    void MusicOnOff();
    // `steps` volume steps up (positive) or down (negative).
    void MasterVolumeStep(int steps);
    void MusicVolumeStep(int steps);
    void EffectsVolumeStep(int steps);

    // Fires once before the first frame.
    void Start() override;
    void OnEnable() override;

  private:
    void ShowOffMark(const char* path, bool shown);
    void ShowVolumes();
    void ShowVolume(const char* row, int percent);
    void ChangeVolumes(int master, int music, int effects);
};

} // namespace game
