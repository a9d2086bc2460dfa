// Flinch: one binary for the desktop window and for headless runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/platform/headless/headless_backend.hpp"
#include "engine/platform/runtime.hpp"
#include "game/bots/bots_report.hpp"
#include "game/bots/duel_bot.hpp"
#include "game/game_entry.hpp"
#include "game/online/duel_handoff.hpp"
#include "game/online/duel_lobby.hpp"
#include "game/online/duel_side.hpp"
#include "game/state/computer_strength.hpp"
#ifdef FLINCH_HAS_RELAY
#include "engine/net/duel_relay.hpp"
#include "engine/net/duel_socket.hpp"
#endif
#ifdef FLINCH_HAS_SDL
#include "engine/platform/sdl/offscreen.hpp"
#include "engine/platform/sdl/sdl_backend.hpp"
#endif

namespace {

bool AsksForRelay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--serve-duels") {
            return true;
        }
    }
    return false;
}

// The start-up benchmark's flag (bench/run): the app's own, not the game's or the engine's.
constexpr const char* ExitAfterFirstFrame = "--exit-after-first-frame";

std::string Usage(const engine::GameEntry& game) {
    return engine::RunUsage("flinch", game.flags) +
           "  --exit-after-first-frame  end the process as soon as the first frame is on the\n"
           "                      screen, saving nothing (for timing the start-up)\n";
}

int64_t NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// An online duel the menu handed over, on the same screen until the player leaves its result
// (or quits: false). A run with --seconds leaves the duel after as many seconds.
bool PlayHandedOverDuel(game::online::DuelHandoff& duel, engine::Backend& backend, float seconds) {
    const int64_t started = NowMicros();
    if (game::online::DuelSide* side = duel.Screen().Side()) {
        side->sound = &backend; // the match's sound, once it is built
    }
    std::vector<engine::PlatformEvent> events;
    while (!duel.Done()) {
        events.clear();
        backend.Poll(events);
        if (seconds >= 0 && static_cast<double>(NowMicros() - started) / 1e6 >= seconds) {
            events.push_back(engine::PlatformEvent::Simple(engine::PlatformEvent::Type::Quit));
        }
        duel.Screen().SetScreenArea(backend.VisibleArea());
        backend.Present(duel.Step(events, NowMicros()));
        duel.Wait(duel.WaitMs(NowMicros()));
    }
    duel.Flush(3000);
    backend.StopAudio();
    return !duel.Quit();
}

// The game on `backend`. An online duel made in its menu takes the screen once the friend is
// there (the game is put away meanwhile: one game to a process), and then the game starts
// again on its main menu.
int PlayGame(engine::RunOptions options, const engine::GameEntry& game, engine::Backend& backend,
             bool realtime, bool exitAfterFirstFrame) {
    for (;;) {
        int code = 0;
        {
            engine::Runtime runtime(options, game);
            if (exitAfterFirstFrame) {
                // Start-up timing: the process ends the moment its first frame is on the
                // screen.
                runtime.afterFirstFrame = [] {
                    std::fflush(nullptr);
                    std::_Exit(0);
                };
            }
            code = runtime.Run(backend, realtime);
        }
        std::unique_ptr<game::online::DuelHandoff> duel = game::online::DuelHandoff::Take();
        if (!duel || !PlayHandedOverDuel(*duel, backend, options.seconds)) {
            return code;
        }
        // Back on the main menu, without what sent the first run elsewhere: its scene, its
        // script, a link's code.
        options.scene = "MainScene";
        options.input.clear();
        std::erase_if(options.gameFlags, [](const auto& f) { return f.first == "join"; });
    }
}

} // namespace

int main(int argc, char** argv) {
    // The duel relay is a mode of its own: no game, no window, only the network.
    if (AsksForRelay(argc, argv)) {
#ifdef FLINCH_HAS_RELAY
        return engine::net::RunRelayMain(argc, argv);
#else
        std::fprintf(stderr, "flinch: this build has no duel relay (it was built without "
                             "libwebsockets; install libwebsockets-dev and rebuild)\n");
        return 2;
#endif
    }
    // A duel from the command line: one side of an online match, played by a bot, headless.
    if (game::bots::AsksForDuel(argc, argv)) {
        game::bots::DuelBotOptions duel;
        std::string why;
        if (!game::bots::ParseDuelOptions(argc, argv, duel, why)) {
            std::fprintf(stderr, "flinch: %s\n%s", why.c_str(),
                         game::bots::DuelUsage("flinch").c_str());
            return 2;
        }
        if (!duel.replayPath.empty()) {
            return game::bots::RunDuelReplay(duel, stdout, stderr);
        }
#ifdef FLINCH_HAS_RELAY
        engine::net::DuelSocket socket;
        if (!socket.Connect(duel.relay, why)) {
            std::fprintf(stderr, "flinch: %s\n", why.c_str());
            return 2;
        }
#ifdef FLINCH_HAS_SDL
        if (!duel.headless) {
            engine::SdlBackend window;
            if (!window.Open("Flinch \u2013 online duel", 540, 960)) {
                std::fprintf(stderr, "flinch: no window could be opened; run with --headless\n");
                return 1;
            }
            return game::bots::RunDuelOnScreen(duel, socket, window, stdout, stderr);
        }
#endif
        return game::bots::RunDuelBot(duel, socket, stdout, stderr);
#else
        std::fprintf(stderr, "flinch: this build has no duel client (it was built without "
                             "libwebsockets; install libwebsockets-dev and rebuild)\n");
        return 2;
#endif
    }
    engine::GameEntry game = game::Entry();
    // The app's flag is taken out before the runtime reads the rest.
    bool exitAfterFirstFrame = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], ExitAfterFirstFrame) == 0) {
            exitAfterFirstFrame = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    engine::RunOptions options;
    std::string error;
    if (!engine::ParseRunOptions(static_cast<int>(args.size()), args.data(), options, error,
                                 game.flags)) {
        std::fprintf(stderr, "flinch: %s\n%s", error.c_str(), Usage(game).c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", Usage(game).c_str());
        return 0;
    }
    if (exitAfterFirstFrame && !options.recordAudio.empty()) {
        std::fprintf(stderr, "flinch: --record-audio has nothing to record with %s\n%s",
                     ExitAfterFirstFrame, Usage(game).c_str());
        return 2;
    }
    {
        const char* bad = nullptr;
        bool bots = false;
        bool reaction = false;
        game::bots::BotRun run;
        run.seed = options.seed;
        for (const auto& [name, value] : options.gameFlags) {
            if (name == "bots") {
                bots = true;
                if (!game::bots::ParseBotCount(value, run.count)) {
                    bad = "--bots needs a match count from 1 to 100000";
                } else if (!options.headless) {
                    bad = "--bots needs --headless";
                }
            } else if (name == "reaction") {
                reaction = true;
                if (!game::bots::ParseReaction(value, run.reactionMin, run.reactionMax)) {
                    bad = "--reaction needs seconds LO-HI, like 0.2-0.35 (0 <= LO <= HI <= 2)";
                }
            } else if (name == "difficulty") {
                game::ComputerStrength s;
                if (game::ParseComputerStrength(value, s)) {
                    run.computerStrength = static_cast<int>(s);
                } else {
                    bad = game::DifficultyFlagError;
                }
            }
        }
        if (!bad && reaction && !bots) {
            bad = "--reaction needs --bots";
        }
        if (bad) {
            std::fprintf(stderr, "flinch: %s\n%s", bad,
                         engine::RunUsage("flinch", game.flags).c_str());
            return 2;
        }
        if (bots) {
            return game::bots::RunBotMatches(run, stdout, stderr);
        }
    }
    bool scripted = options.seconds >= 0;
#ifndef FLINCH_HAS_SDL
    if (!options.headless) {
        std::fprintf(stderr, "flinch: this build has no window; running headless\n");
        options.headless = true;
    }
#endif
    if (options.headless && !scripted) {
        std::fprintf(stderr, "flinch: headless run without --seconds: stopping after 10 s\n");
        options.seconds = 10;
    }
    // Its help says it saves nothing: the settings are read, never written.
    options.saveNothing = exitAfterFirstFrame;
#ifdef FLINCH_HAS_RELAY
    // The ONLINE menu reaches the duel relay over a desktop socket.
    game::online::DuelPlatform::makeLink = [](const std::string& address, std::string& why) {
        auto socket = std::make_unique<engine::net::DuelSocket>();
        std::unique_ptr<engine::net::DuelLink> link;
        if (socket->Connect(address, why)) {
            link = std::move(socket);
        }
        return link;
    };
#endif
#ifdef FLINCH_HAS_SDL
    if (!options.headless) {
        engine::SdlBackend window;
        if (!window.Open("Flinch", 540, 960)) {
            std::fprintf(stderr, "flinch: no window could be opened; run with --headless\n");
            return 1;
        }
        // A scripted run steps time exactly, so that taps land on the same frames; so does
        // any run given a --step.
        return PlayGame(options, game, window, !scripted && !options.stepGiven,
                        exitAfterFirstFrame);
    }
    engine::HeadlessBackend headless([](const engine::DrawList& list, const std::string& path) {
        return engine::RenderDrawListToPng(list, path);
    });
#else
    engine::HeadlessBackend headless;
#endif
    return PlayGame(options, game, headless, false, exitAfterFirstFrame);
}
