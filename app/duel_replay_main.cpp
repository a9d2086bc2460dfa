// A duel's record (flinch --duel-record) played again by the browser build's code under Node:
// the same match, compiled to WebAssembly, so that its trace can be compared with the native
// build's (tests/cli/duel_builds.sh). Reads the scene files and the record from the real file
// system; nothing of the page is in it.
#include <cstdio>
#include <string>

#include "game/bots/duel_bot.hpp"

int main(int argc, char** argv) {
    game::bots::DuelBotOptions options;
    std::string error;
    if (!game::bots::ParseDuelOptions(argc, argv, options, error) || options.replayPath.empty()) {
        std::fprintf(stderr,
                     "flinch_duel_replay: %s\nusage: flinch_duel_replay --duel-replay FILE "
                     "[--scenes DIR] [--trace]\n",
                     error.empty() ? "give --duel-replay FILE" : error.c_str());
        return 2;
    }
    return game::bots::RunDuelReplay(options, stdout, stderr);
}
