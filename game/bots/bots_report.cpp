/*
 * Turns the bot options of the command line into numbers and plays a series of
 * bot-against-computer matches for a summary. Both parsers write to their outputs as the last
 * step, so refused text leaves the caller's values as they were. The run gives match i the start
 * seed plus i, sorts the finished matches into tallies by the computer's level, and prints the
 * summary from those tallies at the end. While the matches run, the engine's log goes to a counter
 * instead of its usual sink, which is put back before the summary is printed.
 */
#include "game/bots/bots_report.hpp"

#include <chrono>
#include <string>

#include "engine/core/log.hpp"
#include "game/bots/bot_match.hpp"
#include "game/match/player_ai.hpp"
#include "game/state/computer_strength.hpp"

namespace game::bots {

namespace {

// 100.0 comes first so that the product is a double: 3 of 8 gives 37.5. A whole of 0 gives 0
// rather than a division by zero.
double Percent(int part, int whole) {
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

} // namespace

bool ParseBotCount(const std::string& text, int& count) {
    // Six characters are enough for the top count of 100000 and keep n at 999999 or less, so it
    // cannot overflow a 32-bit long. Leading zeros use up places: 000007 is 7, but 0000007 is
    // refused.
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

bool ParseReaction(const std::string& text, float& lo, float& hi) {
    // Plain decimals only: digits with at most one point, at most 3 decimals each.
    auto number = [](const std::string& t, float& v) {
        if (t.empty() || t.size() > 6) {
            return false;
        }
        int whole = 0, fraction = 0, scale = 1, points = 0, digits = 0;
        for (char c : t) {
            if (c == '.') {
                if (++points > 1) {
                    return false;
                }
            } else if (c >= '0' && c <= '9') {
                ++digits;
                if (points == 0) {
                    whole = whole * 10 + (c - '0');
                } else {
                    // A scale of 1000 means three decimals are already in: 0.250 ends with
                    // fraction 250 and scale 1000, so 0.25, while 0.2505 is refused at its last
                    // digit.
                    if (scale >= 1000) {
                        return false;
                    }
                    fraction = fraction * 10 + (c - '0');
                    scale *= 10;
                }
            } else {
                return false;
            }
        }
        if (digits == 0) {
            return false;
        }
        v = static_cast<float>(whole) + static_cast<float>(fraction) / static_cast<float>(scale);
        return true;
    };
    // The first dash splits the range, and number() takes no sign, so -0.3 fails on its empty left
    // part and 0.2-0.3-0.4 on the dash left in its right part.
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return false;
    }
    float a = 0, b = 0;
    if (!number(text.substr(0, dash), a) || !number(text.substr(dash + 1), b)) {
        return false;
    }
    if (a > b || b > 2.0f) {
        return false;
    }
    lo = a;
    hi = b;
    return true;
}

int RunBotMatches(const BotRun& run, std::FILE* out, std::FILE* err) {
    const int count = run.count;
    const uint32_t seed = run.seed;
    constexpr int Levels = PlayerAI::DifficultyCount;
    int played[Levels] = {};
    int botWins[Levels] = {};
    int broken = 0;
    int unfinished = 0;
    double gameSeconds = 0;
    int finished = 0;
    std::string flags;
    if (run.reactionMin >= 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, ", reaction %.3f-%.3f s",
                      static_cast<double>(run.reactionMin), static_cast<double>(run.reactionMax));
        flags += buf;
    }
    if (run.computerStrength >= 0) {
        flags += std::string(", computer ") +
                 ComputerStrengthName(static_cast<ComputerStrength>(run.computerStrength));
    }
    std::fprintf(out, "bots: %d matches against the computer, seeds %u to %u, step 1/60 s%s\n",
                 count, seed, seed + static_cast<uint32_t>(count - 1), flags.c_str());
    // The game's own complaints would drown the summary; they are counted instead.
    int logLines = 0;
    engine::LogSink previous = engine::SetLogSink([&](std::string_view) { ++logLines; });
    const auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        BotMatchOptions o;
        o.seed = seed + static_cast<uint32_t>(i);
        o.players = 1;
        o.picture = false; // only the figures are wanted
        o.reactionMin = run.reactionMin;
        o.reactionMax = run.reactionMax;
        o.computerStrength = run.computerStrength;
        const BotMatchResult r = PlayBotMatch(o);
        // A broken rule takes precedence, so a match that also failed to end is counted once. A
        // broken match that did finish still enters the tallies below.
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
            // A level outside the table, such as -1, is left out of the win counts but stays in
            // the average length.
            if (r.aiDifficulty >= 0 && r.aiDifficulty < Levels) {
                played[r.aiDifficulty] += 1;
                botWins[r.aiDifficulty] += r.winner == 1 ? 1 : 0;
            }
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The counting sink refers to the local logLines, so it has to be replaced before this
    // function returns.
    engine::SetLogSink(previous);

    for (int d = 0; d < Levels; ++d) {
        if (played[d] == 0) {
            std::fprintf(out, "computer %s: no matches\n", DifficultyName(d));
            continue;
        }
        // Finished matches the bot did not win count for the computer: 8 played with 3 won by the
        // bot leaves it 5, or 62.5%.
        const int computerWins = played[d] - botWins[d];
        std::fprintf(out,
                     "computer %s: %d %s, bot won %d (%.1f%%), computer won %d "
                     "(%.1f%%)\n",
                     DifficultyName(d), played[d], played[d] == 1 ? "match" : "matches", botWins[d],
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
