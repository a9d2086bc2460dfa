// What the desktop drawer spends on the texts of a real frame once they are on screen: every
// text command of the main menu and of a two-player match (labels, counters, key hints, the
// log overlay with a few lines) drawn by SdlDrawer into a small software-rendered surface, so
// that the blits are cheap and the time is mostly the layout look-ups and texture look-ups.
// A steady frame should lay out and measure nothing. Google Benchmark; only Release figures
// mean anything.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/draw.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/platform/sdl/sdl_draw.hpp"
#include "game/bots/bot_match.hpp"
#include "game/flow/launch_options.hpp"

namespace {

constexpr float Step = 1.0f / 60.0f;

// The text commands of `list`, nothing else.
engine::DrawList TextsOf(const engine::DrawList& list) {
    engine::DrawList out;
    out.clearColor = list.clearColor;
    for (const engine::DrawCmd& cmd : list.cmds) {
        if (cmd.kind == engine::DrawCmd::Kind::Text) {
            out.cmds.push_back(cmd);
        }
    }
    return out;
}

// Draws the texts of the frame `game` shows, again and again, as a steady screen would.
void DrawTexts(benchmark::State& state, game::bots::HeadlessGame& game) {
    engine::DrawList list = TextsOf(game.GetEngine().Frame());
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 108, 192, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) {
        state.SkipWithError("no software renderer");
        return;
    }
    {
        engine::SdlDrawer drawer(renderer);
        engine::Letterbox box = engine::Letterbox::Fit(108, 192);
        drawer.Draw(list, box); // the first frame lays out and renders every text
        for (auto _ : state) {
            drawer.Draw(list, box);
        }
        state.counters["texts"] = static_cast<double>(list.cmds.size());
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

void BM_MenuTexts(benchmark::State& state) {
    game::bots::HeadlessGame game(1);
    if (!game.GetEngine().LoadScene("MainScene")) {
        state.SkipWithError("the scene MainScene does not load");
        return;
    }
    for (int i = 0; i < 240; ++i) {
        game.Step(Step);
    }
    DrawTexts(state, game);
}
BENCHMARK(BM_MenuTexts)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MatchTextsWithLogOverlay(benchmark::State& state) {
    game::bots::HeadlessGame game(1);
    engine::Engine& e = game.GetEngine();
    game::LaunchOptions& launch = game::LaunchOptions::Get();
    launch.startScene = "Level";
    launch.players = 2;
    launch.player1Hand = 0;
    launch.player2Hand = 1;
    if (!e.LoadScene("Intro")) {
        state.SkipWithError("the scene Intro does not load");
        return;
    }
    for (int i = 0; i < 2000 && e.ActiveSceneName() != "Level"; ++i) {
        game.Step(Step);
    }
    for (int i = 0; i < 6; ++i) {
        engine::Log("bench: a log line for the overlay, long enough to wrap onto a second line "
                    "of the panel " +
                    std::to_string(i));
    }
    using Type = engine::PlatformEvent::Type;
    e.QueueEvent(engine::PlatformEvent::Key(Type::KeyDown, "F3"));
    game.Step(Step);
    e.QueueEvent(engine::PlatformEvent::Key(Type::KeyUp, "F3"));
    for (int i = 0; i < 120; ++i) {
        game.Step(Step);
    }
    DrawTexts(state, game);
}
BENCHMARK(BM_MatchTextsWithLogOverlay)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
