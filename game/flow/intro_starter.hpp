#pragma once
// The shortcut of the command line: a run started with --scene goes from the opening scene
// straight to that scene (a match then gets the hands and mode of the command line), once the
// opening scene has made the objects that live across scenes. Without it the opening scene's
// title animation moves on to "Loading" by itself.
#include "engine/core/component.hpp"

namespace game {

class IntroStarter : public engine::Component {
    FLINCH_COMPONENT(IntroStarter, engine::Component)
  public:
    // Fires once before the first frame step.
    void Start() override;
};

} // namespace game
