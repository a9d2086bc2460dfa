#pragma once
// One player's input for one frame of an online duel, as it crosses the network: the taps,
// keys and pauses of that player's device, in the match's own frame of reference (player 1 at
// the bottom of the reference screen), packed into at most engine::net::DuelMaxInput bytes.
//
//   record          bytes
//   finger down     1, finger (0..9), x int16, y int16      (reference units, whole)
//   finger up       2, finger, x int16, y int16
//   key down        3, length (1..15), the key's code ("KeyA", "Space")
//   key up          4, length, code
//   pause           5                                        (the device lost focus)
//   resume          6
//
// Both devices apply the same records in the same frame: each side's fingers get ids of their
// own (a seat's ten fingers), so two players' touches never mix, and positions are whole units
// on both sides, the sender's own included.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.hpp"

namespace game::online {

// Packs as many of `pending` as fit, oldest first, and removes them; events the duel does not
// carry (wheel, moves, quit) are dropped on the way.
std::string EncodeSeatInput(std::deque<engine::PlatformEvent>& pending);

// Reads one frame's input of a seat (0 or 1) into events for the engine; false, with the
// reason, for bytes that are not such an input (nothing is added then).
bool DecodeSeatInput(std::string_view bytes, int seat, std::vector<engine::PlatformEvent>& out,
                     std::string& error);

// The pointer id a seat's finger has in the match.
int SeatFingerId(int seat, int finger);

} // namespace game::online
