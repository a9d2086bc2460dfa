#pragma once
// A headless player of the online duel: `flinch --headless --duel-host` makes a room on the
// relay and prints its code, `flinch --headless --duel-join CODE` joins it; each plays its
// seat with a bot (SeatBot) on the real match, in lockstep with the other side
// (engine/net/duel_session.hpp). With --trace both print the same match trace, line for line;
// the lines of their own ("duel ...") say what each side did and saw.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine {
class Backend;
}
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
    bool fast = false;      // each frame as soon as both inputs are there, not on the wall clock
    int rematches = 0;      // --rematches: after each finished match, asks for another
    bool trace = false;     // the match trace on stdout
    std::string scenesDir;  // --scenes; empty: the folder the build was configured with
    std::string recordPath; // --duel-record: the match's set-up and inputs, written at the end
    std::string replayPath; // --duel-replay: plays such a record again, alone
    bool headless = false;  // a bot plays; otherwise the person at the window does
    std::string screenshot; // on a screen: saved at --seconds of the match (or at its end)
    float screenshotSeconds = 0;
    // On a screen: --tap T:X,Y, a finger down on this device's screen at T s of the match
    // (up a frame later), delivered by the window like a person's.
    struct Tap {
        float seconds;
        float x, y;
    };
    std::vector<Tap> taps;
};

// Whether the command line asks for a duel (--duel-host, --duel-join or --duel-replay).
bool AsksForDuel(int argc, char** argv);
// Reads --duel-host | --duel-join CODE, --relay ws://HOST:PORT, --hand N, --seed N,
// --duel-fast, --rematches N, --duel-record FILE, --duel-replay FILE, --scenes DIR, --trace
// and --headless; false, with the reason, for anything else.
bool ParseDuelOptions(int argc, char** argv, DuelBotOptions& options, std::string& error);
std::string DuelUsage(const char* program);

// Plays one duel over `link` (already connecting) to its end: its match, and with --rematches N
// as many more, each asked for as the last one's result comes up and played once the other
// side asks too. 0 when every match was played out or the opponent left one (this side wins);
// 1 when one could not be played or ended otherwise (refused code, lost relay, the two sides
// differed, no rematch came), with the reason on `err`.
int RunDuelBot(const DuelBotOptions& options, engine::net::DuelLink& link, FILE* out, FILE* err);

// Plays one duel in a window: the person at it plays this side's seat with touch, mouse and
// keys (player 1's keys, the whole screen), seeing their own hand at the bottom; what the duel
// waits for is said on the screen (connecting, the code for the friend, a slow connection, the
// opponent left). Closing the window leaves the duel (the other side wins).
int RunDuelOnScreen(const DuelBotOptions& options, engine::net::DuelLink& link,
                    engine::Backend& backend, FILE* out, FILE* err);

// Plays a duel's record (--duel-record) again on the real match, both seats from the record,
// with the same trace as the duel had (--trace) and a last line with the match's hash; so the
// same record can be played by another build (the browser's WebAssembly) and compared.
// 0 when it played to its end; 1, with the reason, for a record that does not read.
int RunDuelReplay(const DuelBotOptions& options, FILE* out, FILE* err);

} // namespace game::bots
