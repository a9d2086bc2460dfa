// The game's own cost, measured natively (bench/run collects the ROW lines this prints on
// stdout; everything meant for people goes to stderr):
//   - a frame of a real two-player "Level" match, headless: the median over a steady stretch
//     of play, and the heap allocations of every frame in it (global operator new is counted,
//     bench/alloc_hook.cpp);
//   - resuming routines that wait for the next frame or for a time, against a plain virtual
//     call and a std::function call;
//   - how much faster than real time a bot plays a whole match against the computer.
// Options: --quick (shorter runs); --alloc-trace (print the call stack of every allocation
// made in the measured stretch, for addr2line); --seed N, --warm-up S, --stretch S (the match
// of the frame rows); --only frames|routines|simulation|bots (one part, e.g. under a
// profiler); and any Google Benchmark flag.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_hook.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/input.hpp"
#include "engine/core/random.hpp"
#include "engine/core/routine.hpp"
#include "game/bots/bot_match.hpp"
#include "game/flow/launch_options.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float Step = 1.0f / 60.0f;

bool quick = false;
bool allocTrace = false;
// The warm-up lasts this long at least, and until every kind of exchange has happened on
// both sides (a landed slap, a flinch, a change of sides), so that every effect has played
// and every buffer has grown to its size; then the stretch is measured.
float warmUpSeconds = 20;
float stretchSeconds = 20;
uint32_t matchSeed = 3;
std::string only; // --only frames|routines|simulation|bots: just that part (for profiling)

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

template <class T> T Median(std::vector<T> v) {
    if (v.empty()) {
        return T{};
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Format(const char* fmt, double a, double b = 0, double c = 0, double d = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

void Row(const std::string& measure, const std::string& figure, const std::string& goal,
         const std::string& anchor, bool met) {
    std::printf("ROW|%s|%s|%s|%s|%s\n", measure.c_str(), figure.c_str(), goal.c_str(),
                anchor.c_str(), met ? "yes" : "no");
    std::fflush(stdout);
}

// Match frames ------------------------------------------------------------------------------

// Two people at one phone, as far as the game can tell: the attacker slaps after a human
// pause, the defender pulls away from most slaps in time (and misses some), and now and then
// flinches when no slap comes. So the stretch holds slaps, dodges, hits, chickens and changes
// of sides with their animations, particles and sounds, and a match lasts long enough for a
// warm-up and a stretch of steady play.
class Tapper {
  public:
    Tapper(int player, uint32_t seed) : player(player), random(seed) {}
    void Think(engine::Engine& e, game::GameplayManager& m,
               std::vector<engine::PlatformEvent>& releases) {
        game::PlayerControls* self = player == 1 ? m.player1 : m.player2;
        if (!self || !self->enemy) {
            return;
        }
        const float now = e.Now();
        const bool slapComing = self->enemy->isAttacking && self->enemy->madeMove;
        if (self->isAttacking) {
            if (!wasAttacking) {
                tapAt = now + random.Range(0.5f, 2.5f);
            }
        } else if (slapComing && !sawSlap) {
            // Seen in time (well under the 0.2 s a slap takes) or not at all.
            tapAt = random.Value() < 0.7f ? now + random.Range(0.08f, 0.15f) : -1;
        } else if (!slapComing && tapAt < 0 && random.Value() < 0.1f / 60.0f) {
            tapAt = now + random.Range(0.0f, 0.3f); // a flinch
        }
        wasAttacking = self->isAttacking;
        sawSlap = slapComing;
        if (tapAt < 0 || now < tapAt) {
            return;
        }
        tapAt = -1;
        engine::Object* half =
            e.Find(player == 1 ? "ClickableAreaPlayer1" : "ClickableAreaPlayer2");
        if (!half) {
            return;
        }
        engine::Vec2 at = half->BoxTransform().Apply(half->RectSize() * 0.5f);
        using Type = engine::PlatformEvent::Type;
        int id = engine::FirstFingerId + player;
        e.QueueEvent(engine::PlatformEvent::Pointer(Type::PointerDown, id, at));
        releases.push_back(engine::PlatformEvent::Pointer(Type::PointerUp, id, at));
    }

  private:
    int player;
    engine::Random random;
    float tapAt = -1;
    bool wasAttacking = false;
    bool sawSlap = false;
};

struct MatchFrames {
    std::vector<double> micros;   // RunFrame of each frame of the stretch
    std::vector<uint64_t> allocs; // allocations made inside it
    double walkMicros = 0;        // one hit-test walk of the same scene (median)
    float warmUpSeconds = 0;      // of play before the stretch
    bool reachedGameOver = false;
    int score1 = 0, score2 = 0;
    std::string failure;
};

// The match is over (its pop-up is up) or its scene has gone.
bool MatchOver(const game::GameplayManager* m) {
    if (m == nullptr || game::GameplayManager::gameplayManager.Get() != m) {
        return true;
    }
    for (const engine::Object* p : {m->gameFinishedPopup, m->gameFinishedPopupOnePlayer}) {
        if (p && p->ActiveInHierarchy()) {
            return true;
        }
    }
    return false;
}

MatchFrames MeasureMatchFrames(uint32_t seed, float warmUp, float stretch) {
    MatchFrames out;
    game::bots::HeadlessGame g(seed);
    engine::Engine& e = g.GetEngine();
    engine::Mixer& mixer = g.GetMixer();
    // As the game ships: no --trace text, no history of animation states (no bot reads it).
    e.trace = nullptr;
    e.SetAnimatorHistory(false);
    game::LaunchOptions& launch = game::LaunchOptions::Get();
    launch.startScene = "Level";
    launch.players = 2;
    launch.player1Hand = 0;
    launch.player2Hand = 1;
    if (!e.LoadScene("Intro")) {
        out.failure = "the scene Intro does not load";
        return out;
    }
    game::GameplayManager* manager = nullptr;
    for (int i = 0; i < 2000 && !manager; ++i) {
        e.RunFrame(Step);
        mixer.RenderDiscard(mixer.SampleRate() / 60);
        if (e.ActiveSceneName() == "Level") {
            manager = game::GameplayManager::gameplayManager.Get();
        }
    }
    if (!manager) {
        out.failure = "the match scene Level did not start";
        return out;
    }
    Tapper one(1, seed * 2 + 1), two(2, seed * 2 + 2);
    std::vector<engine::PlatformEvent> releases;
    releases.reserve(8);
    const float start = e.Now();
    out.micros.reserve(static_cast<size_t>(stretch * 60) + 8);
    out.allocs.reserve(static_cast<size_t>(stretch * 60) + 8);
    bool tracing = false;
    // What the warm-up waits for, per player: a landed slap, a flinch, an attack.
    bool scored[2] = {}, flinched[2] = {}, attacked[2] = {};
    float stretchFrom = -1;
    while (stretchFrom < 0 || e.Now() - stretchFrom < stretch) {
        if (MatchOver(manager) || e.Now() - start > 600) {
            break;
        }
        if (stretchFrom < 0) {
            for (int p = 0; p < 2; ++p) {
                const game::PlayerControls* c = p == 0 ? manager->player1 : manager->player2;
                scored[p] = scored[p] || (c && c->playerScore > 0);
                flinched[p] = flinched[p] || (c && c->chickenCounter > 0);
                attacked[p] = attacked[p] || (c && c->isAttacking);
            }
            bool all = true;
            for (int p = 0; p < 2; ++p) {
                all = all && scored[p] && flinched[p] && attacked[p];
            }
            if (all && e.Now() - start >= warmUp) {
                stretchFrom = e.Now();
                out.warmUpSeconds = stretchFrom - start;
            }
        }
        for (const engine::PlatformEvent& r : releases) {
            e.QueueEvent(r);
        }
        releases.clear();
        one.Think(e, *manager, releases);
        two.Think(e, *manager, releases);
        const bool measured = stretchFrom >= 0;
        if (measured && allocTrace && !tracing) {
            bench::SetAllocationTracing(true, 2000);
            tracing = true;
        }
        uint64_t a0 = bench::AllocationCount();
        auto t0 = Clock::now();
        e.RunFrame(Step);
        auto t1 = Clock::now();
        uint64_t a1 = bench::AllocationCount();
        mixer.RenderDiscard(mixer.SampleRate() / 60);
        if (MatchOver(manager)) {
            break; // the frame that ends the match is not steady play
        }
        if (measured) {
            out.micros.push_back(Micros(t1 - t0));
            out.allocs.push_back(a1 - a0);
        }
    }
    if (tracing) {
        bench::SetAllocationTracing(false);
    }
    out.reachedGameOver = MatchOver(manager);
    if (game::GameplayManager* m = game::GameplayManager::gameplayManager.Get()) {
        out.score1 = m->player1 ? m->player1->playerScore : 0;
        out.score2 = m->player2 ? m->player2->playerScore : 0;
    }
    // The anchor: one walk of the same tree the draw makes, in its hit-test form.
    std::vector<double> walks;
    for (int i = 0; i < 200; ++i) {
        auto t0 = Clock::now();
        const auto& hits = e.HitTargets();
        benchmark::DoNotOptimize(hits.data());
        walks.push_back(Micros(Clock::now() - t0));
    }
    out.walkMicros = Median(walks);
    return out;
}

// Routines ------------------------------------------------------------------------------------

// Many routines on one component, so that the frame is nearly all routine work: the frame's
// walks over components see a single one.
class Looper : public engine::Component {
    FLINCH_COMPONENT(Looper, engine::Component)
  public:
    uint64_t resumes = 0;
    engine::Routine EveryFrame() {
        for (;;) {
            co_await engine::NextFrame();
            ++resumes;
        }
    }
    engine::Routine EveryWhile(float seconds) {
        for (;;) {
            co_await engine::Wait(seconds);
            ++resumes;
        }
    }
};

constexpr int RoutineCount = 1000;

// ns per resumed routine, from the run the reporter saw last.
std::map<std::string, double> nsPerItem;

void ReportPerItem(benchmark::State& state, const char* key, uint64_t items) {
    state.counters[key] = static_cast<double>(items);
}

void BM_RoutineNextFrame(benchmark::State& state) {
    engine::Engine e;
    Looper* l = e.CreateObject("Loopers")->AddComponent<Looper>();
    for (int i = 0; i < RoutineCount; ++i) {
        l->StartRoutine(l->EveryFrame());
    }
    e.RunFrame(Step);
    l->resumes = 0;
    for (auto _ : state) {
        e.RunFrame(Step);
    }
    ReportPerItem(state, "resumes", l->resumes);
}
BENCHMARK(BM_RoutineNextFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Waits of up to one frame: every routine is due in every frame.
void BM_RoutineWait(benchmark::State& state) {
    engine::Engine e;
    Looper* l = e.CreateObject("Loopers")->AddComponent<Looper>();
    engine::Random r(7);
    for (int i = 0; i < RoutineCount; ++i) {
        l->StartRoutine(l->EveryWhile(r.Range(0.001f, Step)));
    }
    e.RunFrame(Step);
    l->resumes = 0;
    for (auto _ : state) {
        e.RunFrame(Step);
    }
    ReportPerItem(state, "resumes", l->resumes);
}
BENCHMARK(BM_RoutineWait)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Waits of one to three frames: in every frame some are due and the rest are looked at;
// counted per routine and frame.
void BM_RoutineMixedWaits(benchmark::State& state) {
    engine::Engine e;
    Looper* l = e.CreateObject("Loopers")->AddComponent<Looper>();
    engine::Random r(7);
    for (int i = 0; i < RoutineCount; ++i) {
        l->StartRoutine(l->EveryWhile(r.Range(0.01f, 0.05f)));
    }
    e.RunFrame(Step);
    uint64_t looked = 0;
    for (auto _ : state) {
        e.RunFrame(Step);
        looked += RoutineCount;
    }
    ReportPerItem(state, "routine_frames", looked);
}
BENCHMARK(BM_RoutineMixedWaits)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The anchors: the plainest ways to call back into many objects, one target each.
struct Callee {
    virtual ~Callee() = default;
    virtual void Call() = 0;
};
struct CalleeA : Callee {
    uint64_t n = 0;
    void Call() override { ++n; }
};

void BM_VirtualCall(benchmark::State& state) {
    std::vector<std::unique_ptr<Callee>> callees;
    for (int i = 0; i < RoutineCount; ++i) {
        callees.push_back(std::make_unique<CalleeA>());
    }
    uint64_t calls = 0;
    for (auto _ : state) {
        for (auto& c : callees) {
            c->Call();
        }
        benchmark::ClobberMemory();
        calls += callees.size();
    }
    ReportPerItem(state, "calls", calls);
}
BENCHMARK(BM_VirtualCall)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FunctionCall(benchmark::State& state) {
    std::vector<uint64_t> counts(RoutineCount);
    std::vector<std::function<void()>> fns;
    for (int i = 0; i < RoutineCount; ++i) {
        uint64_t* n = &counts[static_cast<size_t>(i)];
        fns.emplace_back([n] { ++*n; });
    }
    uint64_t calls = 0;
    for (auto _ : state) {
        for (auto& f : fns) {
            f();
        }
        benchmark::ClobberMemory();
        calls += fns.size();
    }
    ReportPerItem(state, "calls", calls);
}
BENCHMARK(BM_FunctionCall)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The console report goes to stderr; the reporter also keeps ns per counted item.
class Reporter : public benchmark::ConsoleReporter {
  public:
    Reporter() : ConsoleReporter(OO_Tabular) {
        SetOutputStream(&std::cerr);
        SetErrorStream(&std::cerr);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            for (const char* key : {"resumes", "calls", "routine_frames"}) {
                auto it = run.counters.find(key);
                if (it != run.counters.end() && it->second.value > 0) {
                    nsPerItem[run.run_name.function_name] =
                        run.real_accumulated_time * 1e9 / it->second.value;
                }
            }
        }
    }
};

// Simulation ----------------------------------------------------------------------------------

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Speed {
    double gameSeconds = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0; // of this thread: tells time the machine gave to others apart
    int matches = 0;
    int finished = 0;
    std::vector<double> factors; // per match
    double Factor() const { return wallSeconds > 0 ? gameSeconds / wallSeconds : 0; }
    // The median match: a machine shared with other work slows some matches down a lot.
    double MedianFactor() const { return factors.empty() ? Factor() : Median(factors); }
};

// Whole bot matches against the computer at the fixed step, back to back on one game (the
// second and later ones come through the rematch), with the game's own work only: no rule
// checking and no trace text.
Speed MeasureBotMatches(int matches, bool picture) {
    Speed s;
    game::bots::HeadlessGame g(11);
    engine::Engine& e = g.GetEngine();
    e.trace = nullptr;
    for (int i = 0; i < matches; ++i) {
        game::bots::BotMatchOptions o;
        o.seed = 11 + static_cast<uint32_t>(i);
        o.players = 1;
        o.step = Step;
        o.checkInvariants = false;
        o.picture = picture;
        int64_t ticks0 = e.GetTime().unscaledTicks;
        const double cpu0 = ThreadCpuSeconds();
        auto t0 = Clock::now();
        game::bots::BotMatchResult r = game::bots::PlayBotMatch(g, o);
        auto t1 = Clock::now();
        s.cpuSeconds += ThreadCpuSeconds() - cpu0;
        const double game = static_cast<double>(e.GetTime().unscaledTicks - ticks0) / 1e6;
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        s.gameSeconds += game;
        s.wallSeconds += wall;
        s.factors.push_back(wall > 0 ? game / wall : 0);
        s.matches += 1;
        s.finished += r.finished ? 1 : 0;
        if (!r.failure.empty()) {
            std::fprintf(stderr, "bot match %d: %s\n", i, r.failure.c_str());
        }
        std::fprintf(stderr, "bot match %d: %.0f game s, %.0fx\n", i, game, s.factors.back());
    }
    return s;
}

// The same frame loop (frame, then the mixer) on an engine with nothing in it, in bursts of
// a thousand frames.
Speed MeasureEmptyScene(double wallSeconds) {
    Speed s;
    engine::Mixer mixer{48000};
    engine::EngineOptions options;
    options.mixer = &mixer;
    engine::Engine e(options);
    auto t0 = Clock::now();
    int64_t frames = 0;
    while (true) {
        auto b0 = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            e.RunFrame(Step);
            mixer.RenderDiscard(mixer.SampleRate() / 60);
        }
        double burst = std::chrono::duration<double>(Clock::now() - b0).count();
        s.factors.push_back(burst > 0 ? 1000 * Step / burst : 0);
        frames += 1000;
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        if (wall >= wallSeconds) {
            s.wallSeconds = wall;
            break;
        }
    }
    s.gameSeconds = static_cast<double>(frames) * Step;
    return s;
}

// 1. Match frames: their cost and their allocations.
bool FrameRows() {
    MatchFrames m =
        MeasureMatchFrames(matchSeed, quick ? 10.0f : warmUpSeconds, quick ? 5.0f : stretchSeconds);
    if (!m.failure.empty() || m.micros.empty()) {
        std::fprintf(stderr, "flinch_bench: match frames: %s\n",
                     m.failure.empty() ? "no frame measured" : m.failure.c_str());
        return false;
    }
    std::vector<double> sorted = m.micros;
    std::sort(sorted.begin(), sorted.end());
    uint64_t allocTotal = 0, allocMax = 0;
    size_t framesWithAllocs = 0;
    for (uint64_t a : m.allocs) {
        allocTotal += a;
        allocMax = std::max(allocMax, a);
        framesWithAllocs += a > 0 ? 1 : 0;
    }
    const double median = Median(m.micros);
    const double p90 = sorted[sorted.size() * 9 / 10];
    std::fprintf(stderr,
                 "match frames: %zu measured, median %.2f us, p90 %.2f us, max %.2f us; "
                 "allocations: %llu in %zu frames (max %llu in one); after %.0f s of warm-up; "
                 "scores %d-%d%s\n",
                 sorted.size(), median, p90, sorted.back(),
                 static_cast<unsigned long long>(allocTotal), framesWithAllocs,
                 static_cast<unsigned long long>(allocMax), static_cast<double>(m.warmUpSeconds),
                 m.score1, m.score2,
                 m.reachedGameOver ? " (the match ended inside the stretch)" : "");
    const std::string stretch = Format("%.0f s of play", static_cast<double>(sorted.size()) / 60);
    Row("Match frame cost, headless (2-player Level, " + stretch + ")",
        Format("%.1f µs median (p90 %.1f µs)", median, p90), "<= 50 µs",
        Format("one walk of the same tree (hit-test pass) %.1f µs", m.walkMicros), median <= 50);
    Row("Heap allocations per match frame (same stretch)",
        Format("%.0f in %.0f of %.0f frames", static_cast<double>(allocTotal),
               static_cast<double>(framesWithAllocs), static_cast<double>(m.allocs.size())),
        "0 per frame", "counted by a global operator new hook", allocTotal == 0);
    return true;
}

// 2. Routines and their anchors (Google Benchmark).
bool RoutineRows() {
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double nextFrame = nsPerItem["BM_RoutineNextFrame"];
    double waiting = nsPerItem["BM_RoutineWait"];
    double virtualCall = nsPerItem["BM_VirtualCall"];
    double functionCall = nsPerItem["BM_FunctionCall"];
    double mixed = nsPerItem["BM_RoutineMixedWaits"];
    if (nextFrame <= 0 || waiting <= 0) {
        return true; // filtered out on the command line
    }
    Row(Format("Routine resume, %.0f routines on one component, all due each frame", RoutineCount),
        Format("NextFrame %.1f ns, Wait(t) %.1f ns per resumed routine (waits of 1-3 frames: "
               "%.1f ns per routine and frame)",
               nextFrame, waiting, mixed),
        "<= 20 ns",
        Format("virtual call %.1f ns, std::function call %.1f ns", virtualCall, functionCall),
        std::max(nextFrame, waiting) <= 20);
    return true;
}

// 3. Simulation speed.
bool SimulationRows() {
    // A simulation has no one to show the picture to: no draw lists. The same matches with a
    // draw list built every frame go in the figure's brackets.
    Speed bots = MeasureBotMatches(quick ? 3 : 9, false);
    Speed drawn = MeasureBotMatches(quick ? 3 : 9, true);
    Speed empty = MeasureEmptyScene(quick ? 0.2 : 0.5);
    std::fprintf(stderr,
                 "bot matches: %d (%d finished), %.0f game s in %.3f wall s (%.0fx overall, "
                 "%.0fx the median match; %.3f s of processor time, %.0fx)\n",
                 bots.matches, bots.finished, bots.gameSeconds, bots.wallSeconds, bots.Factor(),
                 bots.MedianFactor(), bots.cpuSeconds,
                 bots.cpuSeconds > 0 ? bots.gameSeconds / bots.cpuSeconds : 0.0);
    Row(Format("Simulation: bot vs computer, fixed 1/60 s step, no picture, median of %.0f "
               "whole matches",
               static_cast<double>(bots.matches)),
        Format("%.0fx real time (%.0fx building every frame's draw list)", bots.MedianFactor(),
               drawn.MedianFactor()),
        ">= 2000x", Format("empty scene %.0fx", empty.MedianFactor()), bots.MedianFactor() >= 2000);
    return bots.finished == bots.matches && drawn.finished == drawn.matches;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--alloc-trace") == 0) {
            allocTrace = true;
        } else if (std::strcmp(argv[i], "--warm-up") == 0 && i + 1 < argc) {
            warmUpSeconds = std::strtof(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--stretch") == 0 && i + 1 < argc) {
            stretchSeconds = std::strtof(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            matchSeed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    bool ok = true;
    if (only.empty() || only == "frames") {
        ok = FrameRows() && ok;
    }
    if (only.empty() || only == "routines") {
        ok = RoutineRows() && ok;
    }
    if (only.empty() || only == "simulation") {
        ok = SimulationRows() && ok;
    }
    if (only == "bots") { // the bot matches alone, for a profiler
        Speed bots = MeasureBotMatches(5, false);
        std::fprintf(stderr, "bot matches: %.0fx real time\n", bots.Factor());
    }
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
