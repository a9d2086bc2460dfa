#pragma once
// Hands the opening scene over to the next one. For now the game goes straight to the match
// (with the hands and mode of the command line when given); the full opening sequence of
// intro, splash and main menu replaces this hand-over later.
#include "engine/core/component.hpp"

namespace game {

class IntroStarter : public engine::Component {
    FLINCH_COMPONENT(IntroStarter, engine::Component)
  public:
    void Start() override;
};

} // namespace game
