#pragma once
// `flinch --headless --bots N [--reaction LO-HI] [--difficulty NAME]`: N bot-against-computer
// matches at a fixed 1/60 s step, with every match rule checked, and a summary: how often the
// bot beat the computer at each level, the average match length in game seconds and how much
// faster than real time it ran.
#include <cstdint>
#include <cstdio>
#include <string>

namespace game::bots {

// A match count from 1 to MaxBotMatches, in plain decimal digits.
constexpr int MaxBotMatches = 100000;
bool ParseBotCount(const std::string& text, int& count);

// `--reaction LO-HI`: seconds, 0 <= LO <= HI <= 2, decimals like 0.2-0.35.
bool ParseReaction(const std::string& text, float& lo, float& hi);

struct BotRun {
    int count = 1;
    uint32_t seed = 1;
    float reactionMin = -1, reactionMax = -1; // -1: each bot's own temperament
    int computerStrength = -1; // `--difficulty`: 0 Random, 1 Easy, 2 Normal, 3 Hard; -1 Random
};

// Plays the matches with seeds seed, seed + 1, ... (match k replays alone with the same
// flags and `--seed <seed + k - 1> --bots 1`), writes the summary to `out` and any broken
// rule to `err`. Returns the exit code: 0, or 1 when a match broke a rule or did not end.
int RunBotMatches(const BotRun& run, std::FILE* out, std::FILE* err);

} // namespace game::bots
