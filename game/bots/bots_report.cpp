#include "game/bots/bots_report.hpp"

#include <chrono>

#include "engine/core/log.hpp"
#include "game/bots/bot_match.hpp"
#include "game/match/player_ai.hpp"

namespace game::bots {

namespace {

double Percent(int part, int whole) {
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

} // namespace

bool ParseBotCount(const std::string& text, int& count) {
    if (text.empty() || text.size() > 6) {
        return false;
    }
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > MaxBotMatches) {
        return false;
    }
    count = static_cast<int>(n);
    return true;
}

int RunBotMatches(int count, uint32_t seed, std::FILE* out, std::FILE* err) {
    constexpr int Levels = PlayerAI::DifficultyCount;
    int played[Levels] = {};
    int botWins[Levels] = {};
    int broken = 0;
    int unfinished = 0;
    double gameSeconds = 0;
    int finished = 0;
    std::fprintf(out, "bots: %d matches against the computer, seeds %u to %u, step 1/60 s\n", count,
                 seed, seed + static_cast<uint32_t>(count - 1));
    // The game's own complaints would drown the summary; they are counted instead.
    int logLines = 0;
    engine::LogSink previous = engine::SetLogSink([&](std::string_view) { ++logLines; });
    const auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        BotMatchOptions o;
        o.seed = seed + static_cast<uint32_t>(i);
        o.players = 1;
        o.picture = false; // only the figures are wanted
        const BotMatchResult r = PlayBotMatch(o);
        if (!r.failure.empty()) {
            ++broken;
            std::fprintf(err, "bots: match %d (--seed %u --bots 1): %s\n", i + 1, o.seed,
                         r.failure.c_str());
        } else if (!r.finished) {
            ++unfinished;
            std::fprintf(err, "bots: match %d (--seed %u --bots 1) did not end\n", i + 1, o.seed);
        }
        if (r.finished) {
            ++finished;
            gameSeconds += r.gameSeconds;
            if (r.aiDifficulty >= 0 && r.aiDifficulty < Levels) {
                played[r.aiDifficulty] += 1;
                botWins[r.aiDifficulty] += r.winner == 1 ? 1 : 0;
            }
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    engine::SetLogSink(previous);

    for (int d = 0; d < Levels; ++d) {
        if (played[d] == 0) {
            std::fprintf(out, "computer difficulty %d: no matches\n", d);
            continue;
        }
        const int computerWins = played[d] - botWins[d];
        std::fprintf(out,
                     "computer difficulty %d: %d %s, bot won %d (%.1f%%), computer won %d "
                     "(%.1f%%)\n",
                     d, played[d], played[d] == 1 ? "match" : "matches", botWins[d],
                     Percent(botWins[d], played[d]), computerWins,
                     Percent(computerWins, played[d]));
    }
    std::fprintf(out, "average match length: %.1f s of game time\n",
                 finished > 0 ? gameSeconds / finished : 0.0);
    std::fprintf(out, "speed: %.1f s of game time in %.2f s of real time: %.0fx real time\n",
                 gameSeconds, wall, wall > 0 ? gameSeconds / wall : 0.0);
    if (logLines > 0) {
        std::fprintf(err, "bots: the game logged %d lines during the matches\n", logLines);
    }
    if (broken + unfinished > 0) {
        std::fprintf(err, "bots: %d of %d matches broke a rule or did not end\n",
                     broken + unfinished, count);
        return 1;
    }
    return 0;
}

} // namespace game::bots
