#pragma once
// The rate prompt's shared counters. The main menu fills them when it starts, to decide
// whether the prompt is due; the prompt's own buttons, stars and store page join this class
// when the prompt itself is built.
#include "engine/core/component.hpp"

namespace game {

class Rate : public engine::Component {
    FLINCH_COMPONENT(Rate, engine::Component)
  public:
    // The rate counter as the main menu last read it.
    inline static int appStartedNumber = 0;
    // 0: the player has not answered the prompt; 1: rated or declined.
    inline static int alreadyRated = 0;

    // Back to the values the process starts with (tests).
    static void ResetStatics() {
        appStartedNumber = 0;
        alreadyRated = 0;
    }
};

} // namespace game
