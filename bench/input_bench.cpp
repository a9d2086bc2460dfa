// Input latency of the desktop game, in frames: the real game runs a two-player "Level" match
// in a real SDL window (under Xvfb in bench/run) with its real loop, while another thread
// pushes finger taps into SDL's event queue with SDL_PushEvent at random moments, on either
// player's half of the screen.
//
// A tap has arrived for a frame when it was pushed before that frame's event poll began; it is
// handled in time when that frame's poll (or an earlier one still running as it was pushed)
// took it out of the queue and its press reached the half it landed on in the same frame (the
// half's press event fired). Each tap lands on its own
// spot, so the poll can tell which tap it is reading. Taps are only counted while the halves
// can be pressed: not behind the loading curtain at the start, the game-over pop-up (the match
// is restarted from there) or a pause pop-up.
//
//   input_bench [--taps N] [--data-dir DIR] [--seed S]
// Prints one ROW line on stdout, details on stderr; exit status 1 when it could not measure.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/draw.hpp"
#include "engine/core/engine.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/platform/sdl/sdl_backend.hpp"
#include "game/game_entry.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/ui/custom_button.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Where tap k lands: its own spot on the chosen half, one reference unit apart.
constexpr int SpotsPerRow = 900;
constexpr float SpotLeft = 90;
constexpr float RowGap = 40;

struct Tap {
    int half = 1;
    Clock::time_point pushed;
    int arrival = -1; // first frame whose poll began after the push
    int polled = -1;  // frame whose poll read it
    int handled = -1; // frame in which its press reached its half
    bool counted = false;
};

class Bench : public engine::SdlBackend {
  public:
    Bench(engine::Runtime& runtime, int wanted) : runtime(runtime), wanted(wanted) {}

    // Called by the pusher: records the tap and hands back where it goes (reference point).
    bool NewTap(std::mt19937& rng, int& index, engine::Vec2& point) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!live || halfCentre[0].y == 0) {
            return false;
        }
        Tap t;
        t.half = std::uniform_int_distribution<int>(1, 2)(rng);
        index = static_cast<int>(taps.size());
        point = halfCentre[t.half - 1];
        point.x = SpotLeft + static_cast<float>(index % SpotsPerRow);
        point.y += RowGap * static_cast<float>(index / SpotsPerRow);
        taps.push_back(t);
        return true;
    }
    void Pushed(int index, Clock::time_point when) {
        std::lock_guard<std::mutex> lock(mutex);
        taps[static_cast<size_t>(index)].pushed = when;
        pushedUpTo = index + 1;
    }
    bool Live() {
        std::lock_guard<std::mutex> lock(mutex);
        return live;
    }
    int Counted() const { return counted.load(); }
    void WindowSize(int& w, int& h) const {
        w = windowW.load();
        h = windowH.load();
    }

    void Poll(std::vector<engine::PlatformEvent>& out) override {
        const Clock::time_point start = Clock::now();
        ++frame;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pollStarts.push_back(start);
            // Every tap pushed before this poll began has arrived for this frame.
            for (; arrivedUpTo < pushedUpTo; ++arrivedUpTo) {
                Tap& t = taps[static_cast<size_t>(arrivedUpTo)];
                if (t.pushed >= start) {
                    break;
                }
                t.arrival = frame;
                t.counted = live && counted.load() < wanted;
                if (t.counted) {
                    counted.fetch_add(1);
                }
            }
        }
        size_t before = out.size();
        engine::SdlBackend::Poll(out);
        frameDowns.clear();
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (size_t i = before; i < out.size(); ++i) {
                if (out[i].type == engine::PlatformEvent::Type::PointerDown) {
                    int k = Decode(out[i].position);
                    if (k >= 0) {
                        taps[static_cast<size_t>(k)].polled = frame;
                        frameDowns.push_back(k);
                    }
                }
            }
        }
        Observe();
    }

    void Report() {
        std::lock_guard<std::mutex> lock(mutex);
        int total = 0, onTime = 0, late = 0, missed = 0;
        for (const Tap& t : taps) {
            if (!t.counted) {
                continue;
            }
            ++total;
            // A tap pushed while a poll was already under way may still be read by it: that
            // is sooner than the frame it counts as having arrived for, and on time too.
            if (t.handled >= 0 && t.polled >= 0 && t.handled == t.polled &&
                t.handled <= t.arrival) {
                ++onTime;
            } else {
                if (t.handled >= 0) {
                    ++late;
                } else {
                    ++missed;
                }
                double before = t.arrival > 0
                                    ? std::chrono::duration<double, std::milli>(
                                          t.pushed - pollStarts[static_cast<size_t>(t.arrival - 1)])
                                          .count()
                                    : -1;
                double after = t.arrival >= 0
                                   ? std::chrono::duration<double, std::milli>(
                                         pollStarts[static_cast<size_t>(t.arrival)] - t.pushed)
                                         .count()
                                   : -1;
                std::fprintf(stderr,
                             "input: tap %td on half %d arrived for frame %d (pushed %.3f ms after "
                             "the poll before, %.3f ms before its own), read in frame %d, reached "
                             "its half in frame %d\n",
                             &t - taps.data(), t.half, t.arrival, before, after, t.polled,
                             t.handled);
            }
        }
        std::vector<double> gaps;
        for (size_t i = 1; i < pollStarts.size(); ++i) {
            gaps.push_back(
                std::chrono::duration<double, std::milli>(pollStarts[i] - pollStarts[i - 1])
                    .count());
        }
        std::sort(gaps.begin(), gaps.end());
        double frameMs = gaps.empty() ? 0 : gaps[gaps.size() / 2];
        std::fprintf(stderr,
                     "input: %zu taps pushed, %d counted (pushed while the halves could be "
                     "pressed): %d handled in the first frame after they arrived, %d later, %d "
                     "never; %d frames, median %.2f ms apart; %d matches restarted\n",
                     taps.size(), total, onTime, late, missed, frame, frameMs, restarts);
        double share = total > 0 ? 100.0 * onTime / total : 0;
        std::printf("ROW|Input, desktop (Xvfb): injected taps handled in the first frame after "
                    "they arrived|%.1f %% (%d of %d)|100 %%|frames %.1f ms apart (median)|%s\n",
                    share, onTime, total, frameMs,
                    total >= wanted && onTime == total ? "yes" : "no");
        ok = total >= wanted;
    }
    bool ok = false;

  private:
    // The tap a press position belongs to, or -1 (the mutex is held).
    int Decode(engine::Vec2 p) const {
        for (int h = 0; h < 2; ++h) {
            float dy = p.y - halfCentre[h].y;
            int row = static_cast<int>(std::lround(dy / RowGap));
            if (row < 0 || std::fabs(dy - static_cast<float>(row) * RowGap) > 0.25f) {
                continue;
            }
            int col = static_cast<int>(std::lround(p.x - SpotLeft));
            if (col < 0 || col >= SpotsPerRow ||
                std::fabs(p.x - SpotLeft - static_cast<float>(col)) > 0.25f) {
                continue;
            }
            int k = row * SpotsPerRow + col;
            if (k < static_cast<int>(taps.size()) && taps[static_cast<size_t>(k)].half == h + 1) {
                return k;
            }
        }
        return -1;
    }

    // A press reached half `h`: it belongs to the first tap on that half read in this frame
    // that has not been matched yet (the event system hands out presses in poll order).
    void Pressed(int h) {
        std::lock_guard<std::mutex> lock(mutex);
        for (int k : frameDowns) {
            Tap& t = taps[static_cast<size_t>(k)];
            if (t.half == h && t.handled < 0) {
                t.handled = frame;
                return;
            }
        }
    }

    // Between frames: hooks the halves of a new match, decides whether taps count, and starts
    // a rematch once a match is over.
    void Observe() {
        engine::Engine& e = runtime.GetEngine();
        if (SDL_Window* w = Window()) {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(w, &ww, &wh);
            windowW = ww;
            windowH = wh;
        }
        game::GameplayManager* m = game::GameplayManager::gameplayManager.Get();
        bool inLevel = e.ActiveSceneName() == "Level" && m != nullptr;
        if (inLevel && m != hooked) {
            hooked = m;
            levelSince = e.GetTime().unscaledTime;
            restartAsked = false;
            for (int h = 1; h <= 2; ++h) {
                engine::Object* half =
                    e.Find(h == 1 ? "ClickableAreaPlayer1" : "ClickableAreaPlayer2");
                auto* button = half ? half->GetComponent<game::CustomButton>() : nullptr;
                if (button) {
                    button->onDown().AddListener([this, h] { Pressed(h); });
                    std::lock_guard<std::mutex> lock(mutex);
                    halfCentre[h - 1] = half->BoxTransform().Apply(half->RectSize() * 0.5f);
                }
            }
        }
        bool over = false, paused = false;
        if (inLevel) {
            for (const engine::Object* p : {m->gameFinishedPopup, m->gameFinishedPopupOnePlayer}) {
                over = over || (p && p->ActiveInHierarchy());
            }
            for (const engine::Object* p : {m->pausePopup, m->pausePopup2Players}) {
                paused = paused || (p && p->ActiveInHierarchy());
            }
        }
        // The curtain opens over the first moments of a match.
        bool settled = inLevel && e.GetTime().unscaledTime - levelSince > 1.5f;
        {
            std::lock_guard<std::mutex> lock(mutex);
            live = settled && !over && !paused;
        }
        if (over && !restartAsked) {
            restartAsked = true;
            ++restarts;
            m->RestartGame();
        }
    }

    engine::Runtime& runtime;
    int wanted;
    std::mutex mutex;
    std::vector<Tap> taps;
    std::vector<Clock::time_point> pollStarts;
    std::vector<int> frameDowns;
    int pushedUpTo = 0;
    int arrivedUpTo = 0;
    std::atomic<int> counted{0};
    std::atomic<int> windowW{0}, windowH{0};
    int frame = -1;
    bool live = false;
    engine::Vec2 halfCentre[2];
    game::GameplayManager* hooked = nullptr;
    float levelSince = 0;
    bool restartAsked = false;
    int restarts = 0;
};

void PushFinger(Uint32 type, int index, engine::Vec2 point, int w, int h) {
    engine::Letterbox box = engine::Letterbox::Fit(static_cast<float>(w), static_cast<float>(h));
    engine::Vec2 px = box.ToWindow(point);
    SDL_Event e{};
    e.type = type;
    e.tfinger.timestamp = SDL_GetTicks();
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = index + 1;
    e.tfinger.x = px.x / static_cast<float>(w);
    e.tfinger.y = px.y / static_cast<float>(h);
    e.tfinger.pressure = 1;
    SDL_PushEvent(&e);
}

void Pusher(Bench& bench, int wanted, unsigned seed, std::atomic<bool>& failed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> gapUs(2000, 30000); // between taps
    std::uniform_int_distribution<int> holdUs(0, 60000);   // finger down
    struct Up {
        Clock::time_point at;
        int index;
        engine::Vec2 point;
    };
    std::vector<Up> ups;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(180);
    Clock::time_point nextDown = Clock::now();
    while (bench.Counted() < wanted || !ups.empty()) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "input_bench: gave up: only %d taps counted in 180 s\n",
                         bench.Counted());
            failed = true;
            break;
        }
        int w = 0, h = 0;
        bench.WindowSize(w, h);
        auto firstUp = std::min_element(ups.begin(), ups.end(),
                                        [](const Up& a, const Up& b) { return a.at < b.at; });
        bool downNext =
            bench.Counted() < wanted && (firstUp == ups.end() || nextDown <= firstUp->at);
        Clock::time_point when = downNext ? nextDown : firstUp->at;
        std::this_thread::sleep_until(when);
        if (w <= 0 || h <= 0) {
            nextDown = Clock::now() + std::chrono::milliseconds(10);
            continue;
        }
        if (!downNext) {
            PushFinger(SDL_FINGERUP, firstUp->index, firstUp->point, w, h);
            ups.erase(firstUp);
            continue;
        }
        nextDown = Clock::now() + std::chrono::microseconds(gapUs(rng));
        int index = 0;
        engine::Vec2 point;
        if (!bench.NewTap(rng, index, point)) {
            continue; // not a moment the halves can be pressed
        }
        PushFinger(SDL_FINGERDOWN, index, point, w, h);
        Clock::time_point pushed = Clock::now();
        bench.Pushed(index, pushed);
        ups.push_back({pushed + std::chrono::microseconds(holdUs(rng)), index, point});
    }
    // Let the last taps through, then close the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

} // namespace

int main(int argc, char** argv) {
    int wanted = 1000;
    unsigned seed = 1;
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--taps" && i + 1 < argc) {
            wanted = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--data-dir" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: input_bench [--taps N] [--data-dir DIR] [--seed S]\n");
            return 2;
        }
    }
    engine::GameEntry game = game::Entry();
    engine::RunOptions options;
    options.scene = "Level";
    options.gameFlags = {{"players", "2"}};
    options.dataDir = dataDir;
    options.seed = seed;
    engine::Runtime runtime(options, game);
    Bench bench(runtime, wanted);
    if (!bench.Open("Flinch", 540, 960)) {
        std::fprintf(stderr, "input_bench: no window (is DISPLAY set?)\n");
        return 1;
    }
    std::atomic<bool> failed{false};
    std::thread pusher(Pusher, std::ref(bench), wanted, seed, std::ref(failed));
    int code = runtime.Run(bench, true);
    pusher.join();
    bench.Report();
    return code == 0 && bench.ok && !failed ? 0 : 1;
}
