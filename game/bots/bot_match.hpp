#pragma once
// Bots that play the shipped game headless, like a person would: they tap their half of the
// screen through the engine's event queue, wait a human-like time before slapping, pull away
// after a human-like reaction time, flinch now and then, and use power-ups. Used by the soak
// tests, the benchmarks, `flinch --headless --bots N` and the browser build.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/input.hpp"
#include "engine/platform/host.hpp"

namespace game {
class GameplayManager;
}

namespace game::bots {

struct BotMatchOptions {
    uint32_t seed = 1;           // engine seed and the bots' own random source
    int players = 1;             // 1: a bot as player 1 against the computer; 2: two bots
    float step = 1.0f / 60.0f;   // fixed frame step
    bool jitter = false;         // steps drawn around `step` (0.5x..1.5x, seeded)
    float maxGameSeconds = 1200; // a match longer than this counts as a stall
    bool checkInvariants = true;
    int hand1 = -1, hand2 = -1; // -1: drawn from the seed among the hands; any other value
                                // goes to the game as it is (it refuses one with no hand)
    bool usePowerUps = true;    // bots tap their power-up buttons now and then (player 1's
                                // against the computer too; the computer has none)
    bool picture = true;        // false: the engine builds no draw lists (nothing looks at
                                // them; the bots see the game's state, not pixels)
    // Seconds from seeing the other hand's wind-up or slap to the press, drawn evenly from
    // this range for every reaction. Negative: each bot's own temperament (quick or slow,
    // leaning towards its quick end).
    float reactionMin = -1, reactionMax = -1;
    // The computer's strength as stored before the match (0 Random, 1 Easy, 2 Normal,
    // 3 Hard), as a player would have chosen it; -1 leaves the store alone.
    int computerStrength = -1;
};

struct BotMatchResult {
    bool finished = false; // reached the game-over pop-up
    int winner = 0;        // 1 or 2; 0 when not finished
    int score1 = 0, score2 = 0;
    int aiDifficulty = -1; // the computer's level in a one-player match (0 Easy, 1 Normal,
                           // 2 Hard), else -1
    float gameSeconds = 0; // game time from the match start to the game-over pop-up
    long frames = 0;
    std::string failure; // the first broken rule, with the time; empty when none
};

// What an observer sees after each frame of a match.
struct BotFrame {
    long frame = 0; // frames since the match scene started
    float time = 0; // game time (scaled)
    float dt = 0;   // the step handed to this frame
};
using BotFrameObserver = std::function<void(engine::Engine&, const BotFrame&)>;

// The shipped game assembled headless (engine/platform/host.hpp with game::HeadlessHost: the
// real registry, real scene files, in-memory settings, mixer rendering into nothing, UI event
// system), with what the bots keep from match to match. The game's statics are process-wide,
// so only one may exist at a time; making one and destroying one both reset them.
class HeadlessGame : public engine::Host {
  public:
    // scenesDir empty: the folder the build was configured with.
    explicit HeadlessGame(uint32_t seed, std::string scenesDir = {});

    // The number of hand templates the opening scene lists (read from its file once).
    int HandCount();

    // Matches played on this game so far (the first loads "Intro", later ones "Level").
    int matchesPlayed = 0;

  private:
    int handCount = -1;
};

// Where a bot's taps and events go when they are not the game's own: an online duel sends
// them to both devices instead (reference coordinates of the match, player 1 at the bottom).
struct BotOutput {
    std::function<void(engine::Vec2)> tap;                   // a finger down, up a frame later
    std::function<void(const engine::PlatformEvent&)> event; // the window losing focus, back
};

// One person at one seat of a match that something else steps (the online duel): after each
// frame it looks at the match as a player would, like the bots of PlayBotMatch (a bot and its
// pausing habit), and hands what it does to `output`. The options' seed and reaction are used.
class SeatBot {
  public:
    SeatBot(int player, const BotMatchOptions& options, BotOutput output);
    ~SeatBot();
    SeatBot(const SeatBot&) = delete;
    SeatBot& operator=(const SeatBot&) = delete;
    void Think(HeadlessGame& game, const GameplayManager& manager);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The game-over pop-up is up and names its winner (1 or 2).
bool MatchOverShown(const GameplayManager& manager, int& winner);

// Enters "Level" with the options' mode and hands (a hand of -1 is drawn from the seed):
// from the opening scene on a fresh game, by the game-over pop-up's rematch button after a
// match on this game. Returns the new match controller once it exists, or null with `error`
// set. Nothing is played: the caller drives the match (scripted taps, a replay).
GameplayManager* EnterMatch(HeadlessGame& game, const BotMatchOptions& options, std::string& error);

// Plays one match from the opening scene straight into "Level" to its game-over pop-up.
BotMatchResult PlayBotMatch(const BotMatchOptions& options);
// Same, on a game the caller made (so a benchmark or the browser build can reuse one engine
// and play many matches on it: after a match it goes back through "Restart"/"Level" load).
// The engine's random source runs on from the seed the game was made with; the options'
// seed drives the bots, the frame jitter and the drawn hands.
BotMatchResult PlayBotMatch(HeadlessGame& game, const BotMatchOptions& options);
// With an observer called after every frame of the match.
BotMatchResult PlayBotMatch(HeadlessGame& game, const BotMatchOptions& options,
                            const BotFrameObserver& observer);

// A one-line description of the options, for failure messages and replays.
std::string Describe(const BotMatchOptions& options);

} // namespace game::bots
