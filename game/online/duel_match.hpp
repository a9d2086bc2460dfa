#pragma once
// What an online duel needs of the match itself: a hash of everything that decides it, which
// both devices compare every second, and the end of a match whose opponent left.
#include <cstdint>

namespace engine {
class Engine;
}

namespace game {
class GameplayManager;
}

namespace game::online {

// The match as it stands: the clock, the random source's position, both hands (scores,
// chickens, roles, flags, timers, where each hand is) and every power-up's cool-down, with
// floats by their bits. Two devices that played the same inputs in the same frames give the
// same hash; one frame's difference anywhere in a slap's outcome does not.
uint64_t MatchStateHash(engine::Engine& engine, const GameplayManager* manager);

// The opponent left mid-match: the match stops where it is and `winner` (1 or 2) wins, with
// the game-over pop-up as for a match played out. Nothing of the stopped hands runs on.
void ForfeitMatch(GameplayManager& manager, int winner);

} // namespace game::online
