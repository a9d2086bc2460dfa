// Prints the loudness of every cue as the shipped game plays it, as a Markdown table: the
// opening scene is run headless until its sound manager exists, then each cue's clip is
// measured at its audio source's volume. `cmake --build build/debug --target loudness_table`
// writes it into docs/sound.md between the table markers.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/host.hpp"
#include "game/game_entry.hpp"
#include "game/sound/cue_loudness.hpp"
#include "game/sound/sound_manager.hpp"

namespace {

constexpr const char* Begin = "<!-- cue table: begin -->";
constexpr const char* End = "<!-- cue table: end -->";

} // namespace

int main(int argc, char** argv) {
    engine::Host game(game::HeadlessHost(1));
    if (!game.GetEngine().LoadScene("Intro")) {
        std::fprintf(stderr, "the scene Intro does not load\n");
        return 1;
    }
    game::SoundManager* manager = nullptr;
    for (int i = 0; i < 120 && !manager; ++i) {
        game.Step(1.0f / 60.0f);
        manager = game::SoundManager::Instance();
    }
    if (!manager) {
        std::fprintf(stderr, "the opening scene made no sound manager\n");
        return 1;
    }
    const std::string table = game::LoudnessTable(game::MeasureCues(*manager));
    if (argc < 2) {
        std::fputs(table.c_str(), stdout);
        return 0;
    }
    // Rewrite the table in place in the given Markdown file.
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    const size_t b = doc.find(Begin);
    const size_t e = doc.find(End);
    if (b == std::string::npos || e == std::string::npos || e < b) {
        std::fprintf(stderr, "%s has no '%s' ... '%s' markers\n", argv[1], Begin, End);
        return 1;
    }
    doc = doc.substr(0, b) + Begin + "\n" + table + doc.substr(e);
    std::ofstream out(argv[1], std::ios::trunc);
    out << doc;
    return out ? 0 : 1;
}
