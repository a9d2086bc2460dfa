/*
 * Runs a duel from the command line in three ways: headless with a bot at this side's seat, on a
 * screen with scripted taps, or as a replay of a recorded file. The parser fills one options
 * struct that all three runners read. In the headless run a session ties the link to the match
 * side, the side shows its bot the match after a frame, and the bot's taps and events go back
 * through the side's queues. The replay uses the same side without a bot and feeds it the recorded
 * inputs of both seats.
 */
#include "game/bots/duel_bot.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/random.hpp"
#include "engine/net/duel_session.hpp"
#include "engine/platform/backend.hpp"
#include "game/bots/bot_match.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
#include "game/online/duel_input.hpp"
#include "game/online/duel_match.hpp"
#include "game/online/duel_screen.hpp"
#include "game/online/duel_side.hpp"
#include "game/online/duel_view.hpp"

namespace game::bots {

namespace {

using engine::net::DuelEnd;
using engine::net::DuelPhase;

// The steady clock does not jump when the system time is changed, so frame deadlines built on it
// hold. Its start point is arbitrary: use the value for differences and deadlines, not as a time
// of day.
int64_t NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// 64 bits on every build: a seed's whole range does not fit a 32-bit `long`.
bool ReadNumber(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail. The end pointer catches the rest: no digits leaves it at
    // the start, and 12x leaves it at the x.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

// Reads an input as a record line holds it: two lower-case hex digits a byte, so 0aff is the bytes
// 10 and 255, and 0A is refused. After a failure `out` may hold the bytes read so far.
bool FromHex(const std::string& text, std::string& out) {
    out.clear();
    // A dash stands for an input of no bytes, since the record's fields are split at blanks and an
    // empty field could not be read back.
    if (text == "-") {
        return true;
    }
    if (text.size() % 2 != 0 || text.size() > 2 * engine::net::DuelMaxInput) {
        return false;
    }
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out += static_cast<char>(hi << 4 | lo);
    }
    return true;
}

// One seat of the duel on the real match, headless, played by a bot: the match side every
// device has (game/online/duel_side.hpp) on a HeadlessGame, with a SeatBot looking at it
// after each frame and playing through it.
class BotSide : public online::DuelSide {
  public:
    // The callbacks handed to the base capture `this`, so the object must stay at its address for
    // as long as the base may call them.
    BotSide(const DuelBotOptions& options, FILE* output) : botSeed(options.seed) {
        scenesDir = options.scenesDir;
        traceMatch = options.trace;
        out = output;
        makeHost = [this](uint32_t seed, const std::string& dir) {
            auto made = std::make_unique<HeadlessGame>(seed, dir);
            // The base gets the game as a plain engine::Host, while SeatBot::Think needs the
            // HeadlessGame itself; this borrowed pointer keeps the full type once ownership moves
            // on.
            game = made.get();
            return std::unique_ptr<engine::Host>(std::move(made));
        };
        afterFrame = [this](engine::Host&, GameplayManager& manager) {
            // There is no bot before Start has made one, nor at all in a replay; the frame then
            // runs with nobody looking at it.
            if (bot) {
                bot->Think(*game, manager);
            }
        };
    }

    // The base goes first because Manager() tells afterwards whether there is a match. Without
    // one, or with withBot off, no bot is made; a later successful Start replaces the bot with a
    // new one from the same seed.
    void Start(const engine::net::DuelSetup& setup) override {
        online::DuelSide::Start(setup);
        if (!Manager() || !withBot) {
            return;
        }
        BotMatchOptions mine;
        mine.seed = botSeed;
        mine.players = 2;
        mine.hand1 = setup.hands[0];
        mine.hand2 = setup.hands[1];
        mine.step = static_cast<float>(setup.stepMicros) / 1e6f;
        BotOutput output;
        output.tap = [this](engine::Vec2 at) { QueueMatchTap(at); };
        output.event = [this](const engine::PlatformEvent& e) { QueueMatchEvent(e); };
        // Seats count from 0 and the bot's players from 1, so seat 0 plays as player 1.
        bot = std::make_unique<SeatBot>(setup.seat + 1, mine, std::move(output));
    }

    // Has to be set before Start, which reads it once to decide on making a bot.
    bool withBot = true;

  private:
    uint32_t botSeed;
    HeadlessGame* game = nullptr;
    std::unique_ptr<SeatBot> bot;
};

} // namespace

// Looks for the flags anywhere after the program's name and checks nothing else; missing values
// and bad combinations are left to ParseDuelOptions.
bool AsksForDuel(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--duel-host" || a == "--duel-join" || a == "--duel-replay") {
            return true;
        }
    }
    return false;
}

// Writes into `o` as it goes, so after a false return `o` may hold the options that came before
// the bad one. A flag with a value moves i past that value, which keeps it from being read as a
// flag itself.
bool ParseDuelOptions(int argc, char** argv, DuelBotOptions& o, std::string& error) {
    bool host = false, join = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--duel-host") {
            host = true;
        } else if (a == "--duel-join") {
            if (!hasValue) {
                error = "--duel-join needs the room's code, like --duel-join K7RM2Q";
                return false;
            }
            join = true;
            o.code = argv[++i];
        } else if (a == "--relay") {
            if (!hasValue) {
                error = "--relay needs the relay's address, like ws://127.0.0.1:8765";
                return false;
            }
            o.relay = argv[++i];
        } else if (a == "--hand") {
            long long v = 0;
            if (!hasValue || !ReadNumber(argv[i + 1], 0, 255, v)) {
                error = "--hand needs a hand's number from 0";
                return false;
            }
            o.hand = static_cast<int>(v);
            ++i;
        } else if (a == "--seed") {
            long long v = 0;
            // 0 is not accepted as a seed because the runners pass 0 to the session when none was
            // given.
            if (!hasValue || !ReadNumber(argv[i + 1], 1, 4294967295LL, v)) {
                error = "--seed needs a whole number from 1 to 4294967295";
                return false;
            }
            o.seed = static_cast<uint32_t>(v);
            o.seedGiven = true;
            ++i;
        } else if (a == "--duel-record" || a == "--duel-replay") {
            // An empty file name would look like an option that was never given, since the paths
            // are later tested with empty().
            if (!hasValue || argv[i + 1][0] == '\0') {
                error = a + " needs a file";
                return false;
            }
            (a == "--duel-record" ? o.recordPath : o.replayPath) = argv[++i];
        } else if (a == "--scenes") {
            if (!hasValue) {
                error = "--scenes needs the folder of the scene files";
                return false;
            }
            o.scenesDir = argv[++i];
        } else if (a == "--duel-fast") {
            o.fast = true;
        } else if (a == "--rematches") {
            long long v = 0;
            if (!hasValue || !ReadNumber(argv[i + 1], 0, 1000, v)) {
                error = "--rematches needs how many matches after the first, from 0 to 1000";
                return false;
            }
            o.rematches = static_cast<int>(v);
            ++i;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--screenshot") {
            if (!hasValue) {
                error = "--screenshot needs a file";
                return false;
            }
            o.screenshot = argv[++i];
        } else if (a == "--tap") {
            DuelBotOptions::Tap t{};
            char tail = 0;
            // The extra %c detects trailing text: 1.5:100,200 fills three fields, 1.5:100,200x
            // fills four and is refused. Writing the test as !(seconds >= 0) refuses a NaN too,
            // which a plain seconds < 0 would let through.
            if (!hasValue ||
                std::sscanf(argv[i + 1], "%f:%f,%f%c", &t.seconds, &t.x, &t.y, &tail) != 3 ||
                !(t.seconds >= 0) || t.seconds > 3600) {
                error = "--tap needs T:X,Y (seconds of the match, a point of this screen)";
                return false;
            }
            o.taps.push_back(t);
            ++i;
        } else if (a == "--seconds") {
            char* end = nullptr;
            const double v = hasValue ? std::strtod(argv[i + 1], &end) : -1;
            if (!hasValue || end == argv[i + 1] || *end != '\0' || !(v > 0) || v > 3600) {
                error = "--seconds needs seconds of the match, from 0 to 3600";
                return false;
            }
            o.screenshotSeconds = static_cast<float>(v);
            ++i;
        } else {
            error = "a duel from the command line does not take " + a;
            return false;
        }
    }
    // A replay returns before the check for a side, because the record already holds the inputs of
    // both.
    if (!o.replayPath.empty()) {
        if (host || join || !o.recordPath.empty()) {
            error = "--duel-replay plays a recorded duel on its own; it takes no other side";
            return false;
        }
        return true;
    }
    // Equal flags mean both or neither; `host` then tells which of the two messages fits.
    if (host == join) {
        error = host ? "--duel-host and --duel-join are one side each; give one"
                     : "a duel needs --duel-host or --duel-join CODE";
        return false;
    }
    o.create = host;
    return true;
}

std::string DuelUsage(const char* program) {
    return std::string("usage: ") + program +
           " --headless (--duel-host | --duel-join CODE) [--relay ws://HOST:PORT] [--hand N]"
           " [--seed N] [--duel-fast] [--rematches N] [--duel-record FILE] [--trace]\n"
           "       " +
           std::string(program) +
           " --headless --duel-replay FILE [--trace]\n"
           "  Plays one online duel with a bot at this side's seat, in lockstep with the other\n"
           "  side, through the relay (flinch --serve-duels). --duel-host prints the room's code.\n"
           "  --duel-fast runs each frame as soon as both inputs are there. --rematches N asks\n"
           "  for N more matches, one after each result. --duel-record writes the (last)\n"
           "  match's set-up and inputs; --duel-replay plays such a record again.\n";
}

// Plays the first match and the rematches asked for, then reports. Returns 0 when all of them
// reached a winner, 1 when the duel fell short or the record could not be written, and 2 for a
// hand the game does not have.
int RunDuelBot(const DuelBotOptions& options, engine::net::DuelLink& link, FILE* out, FILE* err) {
    int hand = options.hand;
    {
        // The hands the game lists, to draw one or check the one given.
        HeadlessGame probe(1, options.scenesDir);
        const int hands = probe.HandCount();
        if (hand >= hands) {
            std::fprintf(err, "flinch: --hand %d: the game has hands 0 to %d\n", hand, hands - 1);
            return 2;
        }
        if (hand < 0) {
            // The added 1 or 2 gives the two sides different random seeds, so a host and a joiner
            // started with the same --seed do not draw from the same sequence.
            engine::Random r(options.seed * 2246822519u + (options.create ? 1u : 2u));
            hand = r.Range(0, hands);
        }
    }
    // The probe game is gone by this point, which matters because one HeadlessGame may exist at a
    // time and this side makes its own. The side is also declared before the session, so it
    // outlives the session that refers to it.
    BotSide side(options, out);
    engine::net::DuelSessionOptions so;
    so.create = options.create;
    so.code = options.code;
    so.hand = hand;
    // A joiner's seed is not handed to the session; it still drives that side's bot and the hand
    // drawn above.
    so.seed = options.create && options.seedGiven ? options.seed : 0;
    so.stayForRematch = options.rematches > 0;
    engine::net::DuelSession session(link, side, so);
    // rfind with position 0 can match at the very start of the line alone, which makes it a prefix
    // test.
    session.trace = [&](std::string_view line) {
        // The code is what the other player needs: always said, the rest with --trace.
        if (options.trace || line.rfind("duel code ", 0) == 0) {
            side.Line(side.Now(), line);
        }
    };
    const int64_t stepMicros = session.Setup().stepMicros;
    int rematchesLeft = options.rematches;
    // One turn is one match: run the session until it is over, report, then either stop or ask for
    // a rematch and go round again.
    for (;;) {
        int64_t due = 0;
        bool stalled = false;
        while (session.Phase() != DuelPhase::Over) {
            if (session.Phase() != DuelPhase::Playing) {
                session.Tick();
                link.Service(session.Phase() == DuelPhase::Starting ? 1 : 5);
                // Keeps the deadline at the present while play has not begun, so the first frame
                // is due at once and the time spent waiting for the other side is not caught up.
                due = NowMicros();
                continue;
            }
            if (!options.fast) {
                const int64_t now = NowMicros();
                if (now < due) {
                    // The wait is spent in the link so that traffic is still handled. The division
                    // gives whole milliseconds, and 700 microseconds would become 0, hence the
                    // floor of 1.
                    link.Service(static_cast<int>(std::max<int64_t>(1, (due - now) / 1000)));
                    continue;
                }
            }
            // With a step of 16667, a frame due at 1000000 puts the next at 1016667 even if it ran
            // a little late. After a stall that ends at 1050000 the next is due at 1066667.
            if (session.Tick()) {
                // On the wall clock, frame after frame; a frame that had to wait moves the
                // clock on with it instead of being made up for.
                due = stalled ? NowMicros() + stepMicros : due + stepMicros;
                stalled = false;
            } else {
                stalled = true;
                // Also keeps the fast mode, which skips the deadline above, from spinning while
                // the other side's input is not there.
                link.Service(1);
            }
        }
        const DuelEnd end = session.End();
        // The session's end alone is not enough: the match itself must have a winner before there
        // is a result to print.
        const bool played =
            (end == DuelEnd::Finished || end == DuelEnd::OpponentLeft) && side.Over();
        if (played) {
            std::fprintf(out, "duel over: Player%d wins %d-%d%s; this side played Player%d\n",
                         side.Winner(), side.Score(1), side.Score(2),
                         end == DuelEnd::OpponentLeft ? " (the opponent left)" : "",
                         side.Seat() + 1);
            std::fflush(out);
        }
        if (!played || !session.RematchOpen() || rematchesLeft == 0) {
            break;
        }
        // The result is up: this side asks at once and waits for the other's ask.
        rematchesLeft -= 1;
        session.AskRematch();
        // Two ways out: the phase leaves Over because a new match is coming, or the rematch closes
        // while the phase is still Over, which the check below turns into the end of the loop.
        while (session.Phase() == DuelPhase::Over && session.RematchOpen()) {
            session.Tick();
            link.Service(5);
        }
        if (session.Phase() == DuelPhase::Over) {
            break; // the other left, or the relay went: said below
        }
    }
    if (session.RematchOpen()) {
        session.Leave(); // no more matches wanted: the other side is told
    }
    // What this side sent last (its inputs ahead of the end, its Leave) goes out before it does.
    link.Flush(3000);
    const DuelEnd end = session.End();
    const long frames = session.FramesRun();
    const long waited = session.FramesThatWaited();
    // No frames would mean a division by zero in the percentage; 12 waits in 600 frames print as
    // 2.0%.
    if (frames > 0) {
        std::fprintf(out,
                     "duel: %ld frames, %ld waited for the other side (%.1f%%), input delay %d "
                     "frames, round trip %.1f ms\n",
                     frames, waited,
                     100.0 * static_cast<double>(waited) / static_cast<double>(frames),
                     session.InputDelay(), static_cast<double>(session.RoundTripMicros()) / 1000.0);
    }
    if (!side.Failure().empty()) {
        std::fprintf(err, "flinch: the duel's match: %s\n", side.Failure().c_str());
    }
    if (!options.recordPath.empty() && side.HasMatch()) {
        const std::string record = side.Record();
        std::FILE* f = std::fopen(options.recordPath.c_str(), "wb");
        // fclose is part of the check because buffered bytes may reach the disk no earlier than
        // that, and a full disk can show up there.
        if (!f || std::fwrite(record.data(), 1, record.size(), f) != record.size() ||
            std::fclose(f) != 0) {
            std::fprintf(err, "flinch: cannot write the duel's record to %s\n",
                         options.recordPath.c_str());
            return 1;
        }
    }
    // The first match is not a rematch, so --rematches 2 needs match number 3 with a winner for
    // exit code 0.
    const bool allPlayed = (end == DuelEnd::Finished || end == DuelEnd::OpponentLeft) &&
                           side.Over() && session.MatchNumber() == options.rematches + 1;
    if (allPlayed) {
        return 0;
    }
    if ((end == DuelEnd::Finished || end == DuelEnd::OpponentLeft) && side.Over()) {
        std::fprintf(err, "flinch: %d of the %d matches asked for were played: %s\n",
                     session.MatchNumber(), options.rematches + 1, session.Status().c_str());
        return 1;
    }
    std::fprintf(err, "flinch: %s\n", session.Status().c_str());
    return 1;
}

// Shows the duel through the backend, with input from the backend's events and the scripted taps;
// no SeatBot is made here. A hand that was not given becomes hand 0 instead of being drawn as in
// RunDuelBot.
int RunDuelOnScreen(const DuelBotOptions& options, engine::net::DuelLink& link,
                    engine::Backend& backend, FILE* out, FILE* err) {
    int hand = options.hand < 0 ? 0 : options.hand;
    {
        HeadlessGame probe(1, options.scenesDir);
        if (hand >= probe.HandCount()) {
            std::fprintf(err, "flinch: --hand %d: the game has hands 0 to %d\n", hand,
                         probe.HandCount() - 1);
            return 2;
        }
    }
    online::DuelScreenOptions so;
    so.create = options.create;
    so.code = options.code;
    so.hand = hand;
    so.seed = options.create && options.seedGiven ? options.seed : 0;
    so.trace = options.trace;
    so.out = out;
    so.scenesDir = options.scenesDir;
    so.sound = &backend;
    online::DuelScreen duel;
    duel.Start(so, link);
    const int64_t started = NowMicros();
    // Without a positive --seconds the picture is taken when the duel is over. Otherwise the
    // match's own time counts, or real time as long as there is no match: with --seconds 3 and
    // nobody joining, it is taken three real seconds after the start.
    auto screenshotDue = [&] {
        return !options.screenshot.empty() &&
               (options.screenshotSeconds <= 0
                    ? duel.Phase() == DuelPhase::Over
                    : (duel.HasMatch() ? duel.MatchSeconds() >= options.screenshotSeconds
                                       : static_cast<double>(NowMicros() - started) / 1e6 >=
                                             options.screenshotSeconds));
    };
    // Taps are used in the order given, so one with an earlier time than the tap before it waits
    // for that one.
    size_t nextTap = 0;
    std::vector<engine::PlatformEvent> lifts;
    uint32_t liftAfter = 0;
    std::vector<engine::PlatformEvent> events;
    while (!duel.Over()) {
        // A scripted finger lifts once its press has gone out in a frame's input of its own.
        if (!lifts.empty() && duel.Frame() >= liftAfter) {
            for (const engine::PlatformEvent& e : lifts) {
                backend.Inject(e);
            }
            lifts.clear();
        }
        while (duel.HasMatch() && nextTap < options.taps.size() &&
               duel.MatchSeconds() >= options.taps[nextTap].seconds) {
            const DuelBotOptions::Tap& t = options.taps[nextTap++];
            using Type = engine::PlatformEvent::Type;
            backend.Inject(engine::PlatformEvent::Pointer(Type::PointerDown, engine::FirstFingerId,
                                                          {t.x, t.y}));
            lifts.push_back(
                engine::PlatformEvent::Pointer(Type::PointerUp, engine::FirstFingerId, {t.x, t.y}));
            // A press injected at frame 100 is lifted at frame 102 or later.
            liftAfter = duel.Frame() + 2;
        }
        events.clear();
        backend.Poll(events);
        duel.SetScreenArea(backend.VisibleArea());
        const engine::DrawList& shown = duel.Step(events, NowMicros());
        backend.Present(shown);
        // A picture that could not be saved is reported, but the run still leaves the duel and the
        // exit code does not change for it.
        if (screenshotDue()) {
            if (!backend.SaveScreenshot(options.screenshot, shown)) {
                std::fprintf(err, "flinch: the screenshot %s was not saved\n",
                             options.screenshot.c_str());
            }
            duel.Leave();
            break;
        }
        const int wait = duel.WaitMs(NowMicros());
        // With the duel over and no rematch open there is nothing left to wait for on the link, so
        // the pause is a plain sleep. In the other cases the link is serviced during the wait, and
        // a wait of 0 goes straight to the next step.
        if (duel.Phase() == DuelPhase::Over && !duel.Session()->RematchOpen()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        } else if (wait > 0) {
            link.Service(wait);
        }
    }
    link.Flush(3000);
    const DuelEnd end = duel.Result().end;
    std::fprintf(out, "duel over: %s\n", duel.Result().status.c_str());
    // Leaving counts as success, as the run does that itself after a screenshot.
    return end == DuelEnd::Finished || end == DuelEnd::OpponentLeft || end == DuelEnd::Left ||
                   end == DuelEnd::None
               ? 0
               : 1;
}

// Reads and checks the whole record before the match starts, so a bad line plays nothing. Returns
// 0 once all recorded frames have run, with or without a winner, and 1 for a file, line or frame
// that fails.
int RunDuelReplay(const DuelBotOptions& options, FILE* out, FILE* err) {
    std::string text;
    {
        std::FILE* f = std::fopen(options.replayPath.c_str(), "rb");
        if (!f) {
            std::fprintf(err, "flinch: cannot read the duel record %s\n",
                         options.replayPath.c_str());
            return 1;
        }
        char buffer[4096];
        size_t n = 0;
        // Reading stops once 64 MiB, or 67108864 bytes, are held, which bounds the memory a wrong
        // file can take.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (64u << 20)) {
            text.append(buffer, n);
        }
        std::fclose(f);
    }
    engine::net::DuelSetup setup;
    // Holds a frame number with the inputs of both seats. Frames without an entry are played with
    // two empty inputs.
    std::vector<std::pair<uint32_t, std::pair<std::string, std::string>>> inputs;
    // -1 marks that no end line was seen, since 0 frames is a valid length.
    long end = -1;
    int forfeit = 0;
    int lineNumber = 0;
    size_t at = 0;
    auto bad = [&](const std::string& why) {
        std::fprintf(err, "flinch: %s line %d: %s\n", options.replayPath.c_str(), lineNumber,
                     why.c_str());
        return 1;
    };
    bool header = false;
    while (at < text.size()) {
        // The last line may lack its newline; the text then runs to the end of the file and `at`
        // moves there to stop the loop.
        const size_t nl = text.find('\n', at);
        const std::string line =
            text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        if (!header) {
            if (line != online::DuelRecordHeader) {
                return bad("not a duel record (it starts with \"" +
                           std::string(online::DuelRecordHeader) + "\")");
            }
            header = true;
            continue;
        }
        char word[16] = {};
        char a[80] = {}, b[80] = {};
        unsigned long x = 0, y = 0;
        if (std::sscanf(line.c_str(), "%15s", word) != 1) {
            return bad("an empty line");
        }
        const std::string w = word;
        // Each branch tests the word, the format and the range together, so a known word with a
        // bad value, like step 500, falls through to the refusal at the bottom.
        if (w == "seed" && std::sscanf(line.c_str(), "seed %lu", &x) == 1) {
            setup.seed = static_cast<uint32_t>(x);
        } else if (w == "hands" && std::sscanf(line.c_str(), "hands %lu %lu", &x, &y) == 2 &&
                   x < 256 && y < 256) {
            setup.hands[0] = static_cast<int>(x);
            setup.hands[1] = static_cast<int>(y);
        } else if (w == "step" && std::sscanf(line.c_str(), "step %lu", &x) == 1 && x >= 1000 &&
                   x <= 250000) {
            setup.stepMicros = static_cast<uint32_t>(x);
        } else if (w == "frame" &&
                   std::sscanf(line.c_str(), "frame %lu %79s %79s", &x, a, b) == 3) {
            std::string in0, in1;
            if (!FromHex(a, in0) || !FromHex(b, in1)) {
                return bad("an input that is not hexadecimal bytes (at most 32) or -");
            }
            // Frame numbers must rise strictly, because the replay walks this list with a single
            // index. A repeated or earlier frame would never match again and would block the
            // inputs after it.
            if (!inputs.empty() && x <= inputs.back().first) {
                return bad("frames out of order");
            }
            inputs.push_back({static_cast<uint32_t>(x), {in0, in1}});
        } else if (w == "end" && std::sscanf(line.c_str(), "end %lu", &x) == 1 && x <= 10000000) {
            end = static_cast<long>(x);
        } else if (w == "forfeit" && std::sscanf(line.c_str(), "forfeit %lu", &x) == 1 &&
                   (x == 1 || x == 2)) {
            forfeit = static_cast<int>(x);
        } else {
            return bad("\"" + line + "\" is not a record line");
        }
    }
    if (!header || end < 0) {
        return bad("the record has no end line (was the duel cut short?)");
    }
    // Frames run from 0 to end - 1: with end 600 the last usable input belongs to frame 599.
    if (!inputs.empty() && static_cast<long>(inputs.back().first) >= end) {
        return bad("an input after the end");
    }
    BotSide side(options, out);
    // Both seats' inputs come from the record, so no bot may add its own; this has to be set
    // before Start.
    side.withBot = false;
    side.Start(setup);
    if (!side.Manager()) {
        std::fprintf(err, "flinch: the recorded match does not start: %s\n",
                     side.Failure().c_str());
        return 1;
    }
    size_t next = 0;
    // A named string lets the choices below yield references, so no input is copied for a frame.
    static const std::string none;
    for (long f = 0; f < end; ++f) {
        const bool has = next < inputs.size() && inputs[next].first == static_cast<uint32_t>(f);
        const std::string& in0 = has ? inputs[next].second.first : none;
        const std::string& in1 = has ? inputs[next].second.second : none;
        // Moves on when an entry was used: with inputs at frames 3 and 7 the index stays 0 up to
        // frame 3, then 1 up to frame 7.
        next += has ? 1 : 0;
        if (!side.RunFrame(static_cast<uint32_t>(f), in0, in1) || !side.Manager()) {
            std::fprintf(err, "flinch: frame %ld of the record: %s\n", f, side.Failure().c_str());
            return 1;
        }
    }
    // A forfeit is not part of the frame inputs, so it is applied after the last of them, on the
    // match as it was played up to there.
    if (forfeit != 0) {
        side.Forfeit(forfeit);
    }
    if (!side.Over()) {
        std::fprintf(out, "duel replay: %ld frames, no winner yet (%d-%d)\n", end, side.Score(1),
                     side.Score(2));
    } else {
        std::fprintf(out, "duel replay: %ld frames, Player%d wins %d-%d\n", end, side.Winner(),
                     side.Score(1), side.Score(2));
    }
    // Padded to 16 digits, so the lines of two replays can be compared as text.
    std::fprintf(out, "duel replay hash %016llx\n",
                 static_cast<unsigned long long>(side.StateHash()));
    return 0;
}

} // namespace game::bots
