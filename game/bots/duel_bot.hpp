#pragma once
// A headless player of the online duel: `flinch --headless --duel-host` makes a room on the
// relay and prints its code, `flinch --headless --duel-join CODE` joins it; each plays its
// seat with a bot (SeatBot) on the real match, in lockstep with the other side
// (engine/net/duel_session.hpp). With --trace both print the same match trace, line for line;
// the lines of their own ("duel ...") say what each side did and saw.
#include <cstdint>
#include <cstdio>
#include <string>

namespace engine::net {
class DuelLink;
}

namespace game::bots {

struct DuelBotOptions {
    bool create = false;
    std::string code;                          // the room to join
    std::string relay = "ws://127.0.0.1:8765"; // --relay
    int hand = -1;                             // -1: drawn from the seed
    uint32_t seed = 1;                         // the bot's own draws; the match's when hosting
    bool seedGiven = false;
    bool fast = false;  // each frame as soon as both inputs are there, not on the wall clock
    bool trace = false; // the match trace on stdout
    std::string scenesDir;
};

// Whether the command line asks for a duel (--duel-host or --duel-join).
bool AsksForDuel(int argc, char** argv);
// Reads --duel-host | --duel-join CODE, --relay ws://HOST:PORT, --hand N, --seed N,
// --duel-fast, --trace and --headless; false, with the reason, for anything else.
bool ParseDuelOptions(int argc, char** argv, DuelBotOptions& options, std::string& error);
std::string DuelUsage(const char* program);

// Plays one duel over `link` (already connecting) to its end. 0 when the match was played out
// or the opponent left (this side wins); 1 when it could not be played or ended otherwise
// (refused code, lost relay, the two sides differed), with the reason on `err`.
int RunDuelBot(const DuelBotOptions& options, engine::net::DuelLink& link, FILE* out, FILE* err);

} // namespace game::bots
