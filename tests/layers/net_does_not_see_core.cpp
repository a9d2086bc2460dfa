// The duel's messages stand on nothing of the engine.
#include "engine/core/engine.hpp"
