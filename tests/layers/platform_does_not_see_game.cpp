// Nothing of the game in the engine.
#include "game/game_entry.hpp"
