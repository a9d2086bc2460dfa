#pragma once
// The opening (the title, then "Get ready…") runs its full 2.8 seconds on the first start;
// from the second start on, a tap or a key goes straight on to the splash scene. It sits on
// the canvas of each opening scene. The splash still runs: it counts the start and loads the
// main menu.
#include "engine/core/component.hpp"
#include "engine/scene/registry.hpp"

namespace game {

class OpeningSkip : public engine::Component {
    FLINCH_COMPONENT(OpeningSkip, engine::Component)
  public:
    // Fires every frame: a tap or a key moves on, once the game has been started before.
    void Update() override;

    // The game has been started before: the splash has counted a start.
    static bool SeenBefore(const engine::Engine& engine);

  private:
    bool skipped = false;
};

void RegisterOpeningSkip(engine::Registry& registry);

} // namespace game
