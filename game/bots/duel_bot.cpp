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
#include "game/online/duel_view.hpp"

namespace game::bots {

namespace {

using engine::net::DuelEnd;
using engine::net::DuelPhase;

int64_t NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ReadNumber(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

const char* TypeWord(engine::PlatformEvent::Type t) {
    using Type = engine::PlatformEvent::Type;
    switch (t) {
    case Type::PointerDown:
        return "down";
    case Type::PointerUp:
        return "up";
    case Type::KeyDown:
        return "key-down";
    case Type::KeyUp:
        return "key-up";
    case Type::Pause:
        return "pause";
    case Type::Resume:
        return "resume";
    default:
        return "other";
    }
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += digits[static_cast<uint8_t>(c) >> 4];
        out += digits[static_cast<uint8_t>(c) & 15];
    }
    return out.empty() ? "-" : out;
}

bool FromHex(const std::string& text, std::string& out) {
    out.clear();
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

constexpr const char* ReplayHeader = "flinch duel replay 1";

// One seat of the duel on the real match, headless: played by a bot, or (a replay) by nobody,
// every input coming from the record.
class BotSide : public engine::net::DuelPlayer {
  public:
    BotSide(const DuelBotOptions& options, FILE* out, bool withBot = true)
        : options(options), out(out), withBot(withBot) {}

    void Start(const engine::net::DuelSetup& setup) override {
        record = std::string(ReplayHeader) + "\nseed " + std::to_string(setup.seed) + "\nhands " +
                 std::to_string(setup.hands[0]) + " " + std::to_string(setup.hands[1]) + "\nstep " +
                 std::to_string(setup.stepMicros) + "\n";
        seat = setup.seat;
        step = static_cast<float>(setup.stepMicros) / 1e6f;
        game = std::make_unique<HeadlessGame>(setup.seed, options.scenesDir);
        if (options.trace) {
            game->trace = [this](float t, std::string_view what) { Line(t, what); };
        }
        BotMatchOptions match;
        match.seed = setup.seed;
        match.players = 2;
        match.hand1 = setup.hands[0];
        match.hand2 = setup.hands[1];
        match.step = step;
        std::string error;
        manager = EnterMatch(*game, match, error);
        if (!manager) {
            failure = error;
            return;
        }
        BotMatchOptions mine = match;
        mine.seed = options.seed;
        BotOutput output;
        output.tap = [this](engine::Vec2 at) {
            const int finger = nextFinger++ % 10;
            pending.push_back(engine::PlatformEvent::Pointer(
                engine::PlatformEvent::Type::PointerDown, finger, at));
            releases.push_back(
                engine::PlatformEvent::Pointer(engine::PlatformEvent::Type::PointerUp, finger, at));
        };
        output.event = [this](const engine::PlatformEvent& e) { pending.push_back(e); };
        if (withBot) {
            bot = std::make_unique<SeatBot>(seat + 1, mine, std::move(output));
        }
        view.Bind(game->GetEngine(), seat);
        if (backend) {
            backend->StartAudio(game->GetMixer());
        }
    }

    ~BotSide() override {
        if (backend && game) {
            backend->StopAudio();
        }
    }

    // A person's event on this device, for the next input this side sends.
    void Queue(const engine::PlatformEvent& e) {
        engine::PlatformEvent mine;
        if (game && view.Translate(e, mine)) {
            pending.push_back(mine);
        }
    }

    std::string TakeLocalInput() override {
        std::string bytes = online::EncodeSeatInput(pending);
        // A finger lifts in the frame after the one it went down in.
        pending.insert(pending.end(), releases.begin(), releases.end());
        releases.clear();
        return bytes;
    }

    bool RunFrame(uint32_t frame, const std::string& seat0, const std::string& seat1) override {
        if (!manager) {
            return false;
        }
        if (!seat0.empty() || !seat1.empty()) {
            record += "frame " + std::to_string(frame) + " " + Hex(seat0) + " " + Hex(seat1) + "\n";
        }
        frames = frame + 1;
        events.clear();
        std::string error;
        if (!online::DecodeSeatInput(seat0, 0, events, error) ||
            !online::DecodeSeatInput(seat1, 1, events, error)) {
            failure = "an input does not read: " + error;
            return false;
        }
        engine::Engine& engine = game->GetEngine();
        for (const engine::PlatformEvent& e : events) {
            if (options.trace) {
                const int player = e.pointerId >= online::SeatFingerId(1, 0) ? 2 : 1;
                char line[96];
                if (e.type == engine::PlatformEvent::Type::PointerDown ||
                    e.type == engine::PlatformEvent::Type::PointerUp) {
                    std::snprintf(line, sizeof line, "input Player%d %s %.0f,%.0f", player,
                                  TypeWord(e.type), static_cast<double>(e.position.x),
                                  static_cast<double>(e.position.y));
                } else {
                    std::snprintf(line, sizeof line, "input %s %s", TypeWord(e.type), e.key);
                }
                Line(engine.Now(), line);
            }
            engine.QueueEvent(e);
        }
        Advance();
        if (GameplayManager::gameplayManager.Get() != manager) {
            manager = nullptr;
            failure = "the match scene was left";
            return true;
        }
        if (MatchOverShown(*manager, winner)) {
            over = true;
        } else if (bot) {
            bot->Think(*game, *manager);
        }
        return true;
    }

    uint64_t StateHash() override { return online::MatchStateHash(game->GetEngine(), manager); }

    bool MatchOver() override { return over || !manager; }

    void MatchEnded(DuelEnd end) override {
        if (end != DuelEnd::OpponentLeft || !manager) {
            return;
        }
        Forfeit(seat + 1);
    }

    void Forfeit(int winnerPlayer) {
        forfeitTo = winnerPlayer;
        // The one who stayed wins; the game-over pop-up comes up as after a match played out.
        online::ForfeitMatch(*manager, winnerPlayer);
        // A second of the pop-up, as a person would see it come up.
        for (int i = 0; i < 60; ++i) {
            Advance();
        }
        over = MatchOverShown(*manager, winner);
    }

    void Line(float t, std::string_view what) {
        std::fprintf(out, "%8.3f %.*s\n", static_cast<double>(t), static_cast<int>(what.size()),
                     what.data());
        std::fflush(out);
    }

    float Now() const { return game ? game->GetEngine().Now() : 0.0f; }

    // One frame: on a screen the backend plays the sound, headless it goes into nothing.
    void Advance() {
        if (backend) {
            game->RunFrame(step);
        } else {
            game->Step(step);
        }
    }

    engine::Backend* backend = nullptr; // on a screen: the window the person plays in
    online::SeatView view;

    // The match as played so far, for --duel-record: its set-up, every frame's inputs, its end.
    std::string Record() const {
        return record + "end " + std::to_string(frames) +
               (forfeitTo != 0 ? "\nforfeit " + std::to_string(forfeitTo) : std::string()) + "\n";
    }

    int seat = 0;
    uint32_t frames = 0;
    int forfeitTo = 0;
    std::string record;
    int winner = 0;
    bool over = false;
    std::string failure;
    GameplayManager* manager = nullptr;
    std::unique_ptr<HeadlessGame> game;

  private:
    const DuelBotOptions& options;
    FILE* out;
    bool withBot;
    float step = 1.0f / 60.0f;
    std::unique_ptr<SeatBot> bot;
    std::deque<engine::PlatformEvent> pending;
    std::vector<engine::PlatformEvent> releases;
    std::vector<engine::PlatformEvent> events;
    int nextFinger = 0;
};

} // namespace

bool AsksForDuel(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--duel-host" || a == "--duel-join" || a == "--duel-replay") {
            return true;
        }
    }
    return false;
}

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
            long v = 0;
            if (!hasValue || !ReadNumber(argv[i + 1], 0, 255, v)) {
                error = "--hand needs a hand's number from 0";
                return false;
            }
            o.hand = static_cast<int>(v);
            ++i;
        } else if (a == "--seed") {
            long v = 0;
            if (!hasValue || !ReadNumber(argv[i + 1], 1, 4294967295L, v)) {
                error = "--seed needs a whole number from 1 to 4294967295";
                return false;
            }
            o.seed = static_cast<uint32_t>(v);
            o.seedGiven = true;
            ++i;
        } else if (a == "--duel-record" || a == "--duel-replay") {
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
    if (!o.replayPath.empty()) {
        if (host || join || !o.recordPath.empty()) {
            error = "--duel-replay plays a recorded duel on its own; it takes no other side";
            return false;
        }
        return true;
    }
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
           " [--seed N] [--duel-fast] [--duel-record FILE] [--trace]\n"
           "       " +
           std::string(program) +
           " --headless --duel-replay FILE [--trace]\n"
           "  Plays one online duel with a bot at this side's seat, in lockstep with the other\n"
           "  side, through the relay (flinch --serve-duels). --duel-host prints the room's code.\n"
           "  --duel-fast runs each frame as soon as both inputs are there. --duel-record writes\n"
           "  the match's set-up and inputs; --duel-replay plays such a record again.\n";
}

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
            engine::Random r(options.seed * 2246822519u + (options.create ? 1u : 2u));
            hand = r.Range(0, hands);
        }
    }
    BotSide side(options, out);
    engine::net::DuelSessionOptions so;
    so.create = options.create;
    so.code = options.code;
    so.hand = hand;
    so.seed = options.create && options.seedGiven ? options.seed : 0;
    engine::net::DuelSession session(link, side, so);
    session.trace = [&](std::string_view line) {
        // The code is what the other player needs: always said, the rest with --trace.
        if (options.trace || line.rfind("duel code ", 0) == 0) {
            side.Line(side.Now(), line);
        }
    };
    const int64_t stepMicros = session.Setup().stepMicros;
    int64_t due = 0;
    bool stalled = false;
    while (session.Phase() != DuelPhase::Over) {
        if (session.Phase() != DuelPhase::Playing) {
            session.Tick();
            link.Service(session.Phase() == DuelPhase::Starting ? 1 : 5);
            due = NowMicros();
            continue;
        }
        if (!options.fast) {
            const int64_t now = NowMicros();
            if (now < due) {
                link.Service(static_cast<int>(std::max<int64_t>(1, (due - now) / 1000)));
                continue;
            }
        }
        if (session.Tick()) {
            // On the wall clock, frame after frame; a frame that had to wait moves the clock
            // on with it instead of being made up for.
            due = stalled ? NowMicros() + stepMicros : due + stepMicros;
            stalled = false;
        } else {
            stalled = true;
            link.Service(1);
        }
    }
    // What this side sent last (its inputs ahead of the end, its Leave) goes out before it does.
    link.Flush(3000);
    const DuelEnd end = session.End();
    const long frames = session.FramesRun();
    const long waited = session.FramesThatWaited();
    if (frames > 0) {
        std::fprintf(out,
                     "duel: %ld frames, %ld waited for the other side (%.1f%%), input delay %d "
                     "frames, round trip %.1f ms\n",
                     frames, waited,
                     100.0 * static_cast<double>(waited) / static_cast<double>(frames),
                     session.InputDelay(), static_cast<double>(session.RoundTripMicros()) / 1000.0);
    }
    if (!side.failure.empty()) {
        std::fprintf(err, "flinch: the duel's match: %s\n", side.failure.c_str());
    }
    if (!options.recordPath.empty() && side.game) {
        const std::string record = side.Record();
        std::FILE* f = std::fopen(options.recordPath.c_str(), "wb");
        if (!f || std::fwrite(record.data(), 1, record.size(), f) != record.size() ||
            std::fclose(f) != 0) {
            std::fprintf(err, "flinch: cannot write the duel's record to %s\n",
                         options.recordPath.c_str());
            return 1;
        }
    }
    if ((end == DuelEnd::Finished || end == DuelEnd::OpponentLeft) && side.over) {
        const PlayerControls* p1 = side.manager ? side.manager->player1 : nullptr;
        const PlayerControls* p2 = side.manager ? side.manager->player2 : nullptr;
        std::fprintf(out, "duel over: Player%d wins %d-%d%s; this side played Player%d\n",
                     side.winner, p1 ? p1->playerScore : 0, p2 ? p2->playerScore : 0,
                     end == DuelEnd::OpponentLeft ? " (the opponent left)" : "", side.seat + 1);
        std::fflush(out);
        return 0;
    }
    std::fprintf(err, "flinch: %s\n", session.Status().c_str());
    return 1;
}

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
    BotSide side(options, out, false);
    side.backend = &backend;
    engine::net::DuelSessionOptions so;
    so.create = options.create;
    so.code = options.code;
    so.hand = hand;
    so.seed = options.create && options.seedGiven ? options.seed : 0;
    engine::net::DuelSession session(link, side, so);
    session.trace = [&](std::string_view line) {
        if (options.trace || line.rfind("duel code ", 0) == 0) {
            side.Line(side.Now(), line);
        }
    };
    const int64_t stepMicros = session.Setup().stepMicros;
    const int64_t started = NowMicros();
    int64_t due = NowMicros();
    int64_t overAt = 0;
    bool stalled = false;
    bool quit = false;
    std::vector<engine::PlatformEvent> events;
    engine::DrawList shown;
    std::string banner;
    auto screenshotDue = [&] {
        return !options.screenshot.empty() &&
               (options.screenshotSeconds <= 0
                    ? session.Phase() == DuelPhase::Over
                    : (side.game ? side.Now() >= options.screenshotSeconds
                                 : static_cast<double>(NowMicros() - started) / 1e6 >=
                                       options.screenshotSeconds));
    };
    size_t nextTap = 0;
    std::vector<engine::PlatformEvent> lifts;
    uint32_t liftAfter = 0;
    for (;;) {
        // A scripted finger lifts once its press has gone out in a frame's input of its own.
        if (!lifts.empty() && session.Frame() >= liftAfter) {
            for (const engine::PlatformEvent& e : lifts) {
                backend.Inject(e);
            }
            lifts.clear();
        }
        while (side.game && nextTap < options.taps.size() &&
               side.Now() >= options.taps[nextTap].seconds) {
            const DuelBotOptions::Tap& t = options.taps[nextTap++];
            using Type = engine::PlatformEvent::Type;
            backend.Inject(engine::PlatformEvent::Pointer(Type::PointerDown, engine::FirstFingerId,
                                                          {t.x, t.y}));
            lifts.push_back(
                engine::PlatformEvent::Pointer(Type::PointerUp, engine::FirstFingerId, {t.x, t.y}));
            liftAfter = session.Frame() + 2;
        }
        events.clear();
        backend.Poll(events);
        for (const engine::PlatformEvent& e : events) {
            if (e.type == engine::PlatformEvent::Type::Quit) {
                quit = true;
            } else {
                side.Queue(e);
            }
        }
        if (quit && session.Phase() != DuelPhase::Over) {
            session.Leave(); // the window closed: the other player wins
        }
        const DuelPhase phase = session.Phase();
        if (phase == DuelPhase::Playing) {
            const int64_t now = NowMicros();
            if (now >= due) {
                if (session.Tick()) {
                    due = stalled ? NowMicros() + stepMicros : due + stepMicros;
                    stalled = false;
                } else {
                    stalled = session.Phase() == DuelPhase::Playing;
                }
            } else {
                link.Service(static_cast<int>(std::max<int64_t>(1, (due - now) / 1000)));
            }
        } else if (phase != DuelPhase::Over) {
            session.Tick();
            link.Service(10);
            due = NowMicros();
        }
        // What this device shows: the match as its seat sees it, and over it what the duel
        // waits for or how it ended.
        if (side.game) {
            side.view.Show(side.game->GetEngine().Frame(), shown);
        } else {
            shown.Clear();
        }
        banner.clear();
        switch (session.Phase()) {
        case DuelPhase::Connecting:
            banner = "Connecting to the duel relay\u2026";
            break;
        case DuelPhase::WaitingForFriend:
            banner = "Waiting for your friend\nCode: " + session.Code();
            break;
        case DuelPhase::Joining:
        case DuelPhase::Measuring:
        case DuelPhase::Starting:
            banner = "Connecting to your friend\u2026";
            break;
        case DuelPhase::Playing:
            if (session.Slow()) {
                banner = "Slow connection: waiting for the opponent\u2026";
            }
            break;
        case DuelPhase::Over:
            if (session.End() == DuelEnd::OpponentLeft) {
                banner = "The opponent left: you win";
            } else if (session.End() != DuelEnd::Finished) {
                banner = session.Status();
            }
            break;
        }
        if (!banner.empty()) {
            if (side.game) {
                online::AddStatusBanner(banner, shown);
            } else {
                online::StatusScreen(banner, shown);
            }
        }
        backend.Present(shown);
        if (screenshotDue()) {
            if (!backend.SaveScreenshot(options.screenshot, shown)) {
                std::fprintf(err, "flinch: the screenshot %s was not saved\n",
                             options.screenshot.c_str());
            }
            if (session.Phase() != DuelPhase::Over) {
                session.Leave();
            }
            break;
        }
        if (session.Phase() == DuelPhase::Over) {
            // The end stays on the screen a few seconds (the game-over pop-up, or why it
            // stopped), or until the window is closed.
            if (overAt == 0) {
                overAt = NowMicros();
                link.Flush(3000);
            }
            if (quit || NowMicros() - overAt > 4000000) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    link.Flush(3000);
    const DuelEnd end = session.End();
    std::fprintf(out, "duel over: %s\n", session.Status().c_str());
    return end == DuelEnd::Finished || end == DuelEnd::OpponentLeft || end == DuelEnd::Left ||
                   end == DuelEnd::None
               ? 0
               : 1;
}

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
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (64u << 20)) {
            text.append(buffer, n);
        }
        std::fclose(f);
    }
    engine::net::DuelSetup setup;
    std::vector<std::pair<uint32_t, std::pair<std::string, std::string>>> inputs;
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
        const size_t nl = text.find('\n', at);
        const std::string line =
            text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        if (!header) {
            if (line != ReplayHeader) {
                return bad("not a duel record (it starts with \"" + std::string(ReplayHeader) +
                           "\")");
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
    if (!inputs.empty() && static_cast<long>(inputs.back().first) >= end) {
        return bad("an input after the end");
    }
    BotSide side(options, out, false);
    side.Start(setup);
    if (!side.manager) {
        std::fprintf(err, "flinch: the recorded match does not start: %s\n", side.failure.c_str());
        return 1;
    }
    size_t next = 0;
    static const std::string none;
    for (long f = 0; f < end; ++f) {
        const bool has = next < inputs.size() && inputs[next].first == static_cast<uint32_t>(f);
        const std::string& in0 = has ? inputs[next].second.first : none;
        const std::string& in1 = has ? inputs[next].second.second : none;
        next += has ? 1 : 0;
        if (!side.RunFrame(static_cast<uint32_t>(f), in0, in1) || !side.manager) {
            std::fprintf(err, "flinch: frame %ld of the record: %s\n", f, side.failure.c_str());
            return 1;
        }
    }
    if (forfeit != 0) {
        side.Forfeit(forfeit);
    }
    const PlayerControls* p1 = side.manager->player1;
    const PlayerControls* p2 = side.manager->player2;
    if (!side.over) {
        std::fprintf(out, "duel replay: %ld frames, no winner yet (%d-%d)\n", end,
                     p1 ? p1->playerScore : 0, p2 ? p2->playerScore : 0);
    } else {
        std::fprintf(out, "duel replay: %ld frames, Player%d wins %d-%d\n", end, side.winner,
                     p1 ? p1->playerScore : 0, p2 ? p2->playerScore : 0);
    }
    std::fprintf(out, "duel replay hash %016llx\n",
                 static_cast<unsigned long long>(side.StateHash()));
    return 0;
}

} // namespace game::bots
