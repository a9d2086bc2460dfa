#pragma once
// Hands the opening scene over to the next one: the main menu, or the scene the command line
// asked for (a match then gets the hands and mode of the command line). The full opening
// sequence of intro and splash replaces this hand-over later.
#include "engine/core/component.hpp"

namespace game {

class IntroStarter : public engine::Component {
    FLINCH_COMPONENT(IntroStarter, engine::Component)
  public:
    void Start() override;
};

} // namespace game
