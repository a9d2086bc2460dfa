#pragma once
// Vibration: a landed slap and a chicken are felt in the hands of the player they happen to
// (their game pad's rumble; on a phone the phone itself), while the settings' "Vibration"
// switch is on. The switch is saved as "VibrationOn" (1 on, 0 off); a save without it has
// vibration on.
#include "engine/core/component.hpp"

namespace engine {
class Engine;
class Image;
class Registry;
} // namespace engine

namespace game {

namespace vibration {

constexpr const char* SavedKey = "VibrationOn";

bool On(engine::Engine& engine);
// Turns it on or off and saves at once.
void Set(engine::Engine& engine, bool on);
// A buzz for `player` (1, 2) when vibration is on: traced as "buzz Player1 0.8 0.12".
void Felt(engine::Engine& engine, int player, float strength, float seconds);

} // namespace vibration

// The settings panel's switch: tapped, it turns vibration on or off; its off mark shows while
// it is off.
class VibrationSwitch : public engine::Component {
    FLINCH_COMPONENT(VibrationSwitch, engine::Component)
  public:
    engine::Image* offMark = nullptr;

    void Toggle();
    // Fires each time the panel opens: shows the saved state.
    void OnEnable() override;

  private:
    void ShowMark();
};

void RegisterVibration(engine::Registry& registry);

} // namespace game
