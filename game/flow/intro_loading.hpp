#pragma once
// The hand-over from the "Loading" scene to the splash: the scene's animation (or a control)
// calls LoadSpashScreen when it is done.
#include "engine/core/component.hpp"

namespace engine {
class Registry;
}

namespace game {

class IntroLoading : public engine::Component {
    FLINCH_COMPONENT(IntroLoading, engine::Component)
  public:
    // Loads "Splash" at once.
    void LoadSpashScreen();
};

void RegisterIntroLoading(engine::Registry& registry);

} // namespace game
