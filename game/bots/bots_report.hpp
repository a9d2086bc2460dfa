#pragma once
// `flinch --headless --bots N`: N bot-against-computer matches at a fixed 1/60 s step, with
// every match rule checked, and a summary: how often the bot beat each computer difficulty,
// the average match length in game seconds and how much faster than real time it ran.
#include <cstdint>
#include <cstdio>
#include <string>

namespace game::bots {

// A match count from 1 to MaxBotMatches, in plain decimal digits.
constexpr int MaxBotMatches = 100000;
bool ParseBotCount(const std::string& text, int& count);

// Plays the matches with seeds seed, seed + 1, ... (match k replays alone with
// `--seed <seed + k - 1> --bots 1`), writes the summary to `out` and any broken rule to
// `err`. Returns the exit code: 0, or 1 when a match broke a rule or did not end.
int RunBotMatches(int count, uint32_t seed, std::FILE* out, std::FILE* err);

} // namespace game::bots
