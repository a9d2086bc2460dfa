#pragma once
// A duel asked for from inside the game (the ONLINE menu's "Create a duel" or a friend's code
// typed in): the game cannot play it on its own engine (the duel's match runs on a game of its
// own, and one game may exist in a process at a time), so it leaves a request here and the
// loop that owns the frames takes it after the frame: it puts the game away, plays the duel on
// an online::DuelScreen and makes the game again at its main menu when the duel is over. The
// request and the last duel's result live outside the game's statics, so they outlast the game
// being made again.
#include <optional>
#include <string>

#include "game/online/duel_screen.hpp"

namespace game::online {

struct DuelRequest {
    bool create = true; // make a room (and show its code) or join `code`
    std::string code;   // six letters and digits; small letters are the same code
    int hand = 0;       // the player's hand
    std::string relay;  // ws://HOST:PORT; empty: the device's own (the page's, the desktop's)
};

// The game asks for a duel; a later request before it is taken replaces it.
void AskForDuel(const DuelRequest& request);
// Whether one waits to be taken.
bool DuelAsked();
// The loop takes the request (false when there is none).
bool TakeDuelRequest(DuelRequest& out);

// The main menu the game is made again at once a duel is over.
inline constexpr const char* AfterDuelScene = "MainScene";

// How the last duel ended (none before the first): the loop sets it when the duel is over,
// the menu reads it when it is back.
void SetLastDuelResult(const DuelResult& result);
const std::optional<DuelResult>& LastDuelResult();

} // namespace game::online
