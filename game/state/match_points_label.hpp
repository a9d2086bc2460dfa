#pragma once
// Shows the saved match-making point total (GlobalVariables::matchMakingPoints) in the Text on
// its object, e.g. in the main menu. The text is rebuilt only when the total has changed.
#include <string>

#include "engine/core/component.hpp"

namespace engine {
class Registry;
class Text;
} // namespace engine

namespace game {

class MatchPointsLabel : public engine::Component {
    FLINCH_COMPONENT(MatchPointsLabel, engine::Component)
  public:
    // Fires when the object becomes active: shows the current total.
    void OnEnable() override;
    // Fires every frame: follows the total when it changes.
    void Update() override;

    // "1,240", "-20": the total with thousands grouped, as it is shown.
    static std::string TextFor(int points);

  private:
    void Show();

    engine::Text* label = nullptr;
    bool shown = false;
    int shownPoints = 0;
};

void RegisterMatchPointsLabel(engine::Registry& registry);

} // namespace game
