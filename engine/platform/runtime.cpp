#include "engine/platform/runtime.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#ifdef __EMSCRIPTEN__
#include "engine/platform/web/web_settings_store.hpp"
#endif

namespace engine {

namespace {

bool ParseFloat(const std::string& s, float& out) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) {
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

} // namespace

std::string RunUsage(const std::string& program, const std::vector<GameFlag>& gameFlags) {
    std::string game;
    for (const GameFlag& f : gameFlags) {
        std::string left = "  --" + f.name + " VALUE";
        left.resize(std::max<size_t>(left.size() + 1, 22), ' ');
        game += left + f.help + "\n";
    }
    return "usage: " + program +
           " [options]\n"
           "  --headless          run without a window (no display needed)\n"
           "  --scene NAME        start in scene NAME instead of the first scene\n"
           "  --seconds S         stop after S seconds of game time\n"
           "  --seed N            seed of the random source (default 1)\n"
           "  --data-dir DIR      keep saved settings in DIR instead of the player's folder\n"
           "  --screenshot FILE   save what the screen shows after --seconds as a PNG\n"
           "  --tap T:X,Y         press at reference point X,Y (1080x1920, y down) at T seconds,\n"
           "                      release one frame later (repeatable)\n"
           "  --key T:NAME        the same for a key, by its code (KeyA, Space, Enter, Escape...)\n"
           "  --trace             print one line per event: log lines, sound cues, animation\n"
           "                      states and scene changes, with the game time first\n"
           "  --exit-after-first-frame  end the process as soon as the first frame is on the\n"
           "                      screen, saving nothing (for timing the start-up)\n"
           "  --help              this text\n" +
           game;
}

bool ParseRunOptions(int argc, const char* const* argv, RunOptions& out, std::string& error,
                     const std::vector<GameFlag>& gameFlags) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            out.headless = true;
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--trace") {
            out.trace = true;
        } else if (a == "--exit-after-first-frame") {
            out.exitAfterFirstFrame = true;
        } else if (a == "--scene") {
            if (!value(out.scene)) {
                return false;
            }
        } else if (a == "--seconds") {
            if (!value(v) || !ParseFloat(v, out.seconds) || out.seconds < 0) {
                error = error.empty() ? "--seconds needs a number of seconds >= 0" : error;
                return false;
            }
        } else if (a == "--seed") {
            if (!value(v)) {
                return false;
            }
            // Straight into 32 bits: strtoul wraps "-1" around and, where long has 32 bits,
            // clamps anything larger to the biggest seed instead of refusing it.
            uint32_t n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
                error = "--seed needs a whole number from 0 to 4294967295";
                return false;
            }
            out.seed = n;
            out.seedGiven = true;
        } else if (a == "--data-dir") {
            if (!value(out.dataDir)) {
                return false;
            }
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) {
                return false;
            }
        } else if (a == "--tap" || a == "--key") {
            if (!value(v)) {
                return false;
            }
            size_t colon = v.find(':');
            ScriptedInput in;
            if (colon == std::string::npos || !ParseFloat(v.substr(0, colon), in.time) ||
                in.time < 0) {
                error = a + " needs T:" + (a == "--tap" ? "X,Y" : "NAME") + ", got '" + v + "'";
                return false;
            }
            std::string rest = v.substr(colon + 1);
            if (a == "--tap") {
                size_t comma = rest.find(',');
                if (comma == std::string::npos || !ParseFloat(rest.substr(0, comma), in.position.x) ||
                    !ParseFloat(rest.substr(comma + 1), in.position.y)) {
                    error = "--tap needs T:X,Y in reference coordinates, got '" + v + "'";
                    return false;
                }
            } else {
                if (rest.empty() || rest.size() > 23) {
                    error = "--key needs T:NAME with a key code such as KeyA or Space";
                    return false;
                }
                in.isKey = true;
                in.key = rest;
            }
            out.input.push_back(in);
        } else {
            bool known = false;
            for (const GameFlag& f : gameFlags) {
                if (a == "--" + f.name) {
                    if (!value(v)) {
                        return false;
                    }
                    out.gameFlags.emplace_back(f.name, v);
                    known = true;
                }
            }
            if (!known) {
                error = "unknown option '" + a + "'";
                return false;
            }
        }
    }
    if (!out.screenshot.empty() && out.seconds < 0) {
        error = "--screenshot needs --seconds to say when";
        return false;
    }
    return true;
}

struct Runtime::Impl {
    RunOptions options;
    GameEntry game;
    Registry registry;
    std::unique_ptr<SettingsStore> settings;
    Mixer mixer{48000};
    std::unique_ptr<Engine> engine;
    std::unique_ptr<InputDispatcher> dispatcher;
    std::vector<ScriptedInput> script;
    size_t nextScripted = 0;
    std::vector<PlatformEvent> releaseNextFrame;
    std::vector<PlatformEvent> events; // this frame's, kept so that a frame allocates nothing
    int nextFinger = 0;
    bool finished = false;
    int exitCode = 0;
    LogSink previousSink;
};

Runtime::Runtime(const RunOptions& options, const GameEntry& game) : impl(std::make_unique<Impl>()) {
    impl->options = options;
    impl->game = game;
    bool trace = options.trace;
    impl->previousSink = SetLogSink([trace, this](std::string_view line) {
        if (trace && impl->engine) {
            std::printf("%8.3f log %.*s\n", static_cast<double>(impl->engine->Now()),
                        static_cast<int>(line.size()), line.data());
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        }
    });
    RegisterEngineComponents(impl->registry);
    if (game.registerComponents) {
        game.registerComponents(impl->registry);
    }
#ifdef __EMSCRIPTEN__
    // A page has no data folder: its settings live in the browser's local storage.
    impl->settings = std::make_unique<WebSettingsStore>();
#else
    impl->settings = std::make_unique<FileSettingsStore>(
        options.dataDir.empty() ? DefaultSettingsDir() : options.dataDir);
#endif
    EngineOptions eo;
    eo.registry = &impl->registry;
    eo.settings = impl->settings.get();
    eo.mixer = &impl->mixer;
    eo.seed = options.seed;
    // A scripted or headless run must be reproducible frame for frame, so background loads
    // are parsed on the frame they are asked for instead of racing a worker thread.
    eo.backgroundThreads = !options.headless && options.seconds < 0;
    eo.animatorHistory = false; // nothing in a run of the game reads it
    const char* dir = std::getenv("FLINCH_SCENES");
    eo.scenesDir = dir && *dir ? dir : FLINCH_SCENES_DIR;
    impl->engine = std::make_unique<Engine>(eo);
    if (trace) {
        impl->engine->trace = [](float t, std::string_view what) {
            std::printf("%8.3f %.*s\n", static_cast<double>(t), static_cast<int>(what.size()),
                        what.data());
            std::fflush(stdout);
        };
    }
    impl->dispatcher = MakeStandardDispatcher(*impl->engine);
    impl->engine->SetInputDispatcher(impl->dispatcher.get());
    impl->script = options.input;
    std::stable_sort(impl->script.begin(), impl->script.end(),
                     [](const ScriptedInput& a, const ScriptedInput& b) { return a.time < b.time; });
}

Runtime::~Runtime() {
    impl->engine.reset();
    SetLogSink(impl->previousSink);
}

Engine& Runtime::GetEngine() { return *impl->engine; }
Mixer& Runtime::GetMixer() { return impl->mixer; }
SettingsStore& Runtime::Settings() { return *impl->settings; }

bool Runtime::Begin(Backend& backend) {
    Engine& e = *impl->engine;
    e.openUrl = [&backend](const std::string& url) { backend.OpenUrl(url); };
    e.keepScreenOn = [&backend](bool on) { backend.KeepScreenOn(on); };
    backend.StartAudio(impl->mixer);
    backend.KeepScreenOn(true);
    std::string first = impl->options.scene.empty() ? impl->game.firstScene : impl->options.scene;
    if (impl->game.onStart) {
        std::string error;
        if (!impl->game.onStart(e, impl->options, first, error)) {
            std::fprintf(stderr, "flinch: %s\n", error.c_str());
            impl->exitCode = 2;
            return false;
        }
    }
    if (first.empty() || !e.LoadScene(first)) {
        std::fprintf(stderr, "flinch: cannot start: scene '%s' did not load (see above)\n",
                     first.c_str());
        impl->exitCode = 1;
        return false;
    }
    return true;
}

bool Runtime::Tick(Backend& backend, float dt) {
    Impl& m = *impl;
    Engine& e = *m.engine;
    std::vector<PlatformEvent>& events = m.events;
    events.clear();
    backend.Poll(events);
    for (auto& up : m.releaseNextFrame) {
        events.push_back(up);
    }
    m.releaseNextFrame.clear();
    // Scripted input due by the end of this frame's step.
    float frameTime = e.GetTime().unscaledTime + dt;
    while (m.nextScripted < m.script.size() && m.script[m.nextScripted].time <= frameTime + 1e-6f) {
        const ScriptedInput& s = m.script[m.nextScripted++];
        if (s.isKey) {
            events.push_back(PlatformEvent::Key(PlatformEvent::Type::KeyDown, s.key));
            m.releaseNextFrame.push_back(PlatformEvent::Key(PlatformEvent::Type::KeyUp, s.key));
        } else {
            int id = FirstFingerId + (m.nextFinger++ % 10);
            events.push_back(PlatformEvent::Pointer(PlatformEvent::Type::PointerDown, id, s.position));
            m.releaseNextFrame.push_back(
                PlatformEvent::Pointer(PlatformEvent::Type::PointerUp, id, s.position));
        }
    }
    for (auto& ev : events) {
        e.QueueEvent(ev);
    }
    e.RunFrame(dt);
    backend.Present(e.Frame());
    if (m.options.exitAfterFirstFrame) {
        // Start-up timing: the process ends the moment its first frame is on the screen.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    backend.Advance(dt);
    bool timeUp = m.options.seconds >= 0 && e.GetTime().unscaledTime >= m.options.seconds - 1e-6f;
    if (timeUp || e.QuitRequested()) {
        m.finished = true;
    }
    return !m.finished;
}

int Runtime::Finish(Backend& backend) {
    Impl& m = *impl;
    if (!m.options.screenshot.empty()) {
        if (!backend.SaveScreenshot(m.options.screenshot, m.engine->Frame())) {
            std::fprintf(stderr, "flinch: could not save the screenshot '%s'\n",
                         m.options.screenshot.c_str());
            m.exitCode = 1;
        }
    }
    m.engine->Quit();
    m.settings->Save();
    backend.StopAudio();
    backend.KeepScreenOn(false);
    return m.exitCode;
}

int Runtime::Run(Backend& backend, bool realtime) {
    if (!Begin(backend)) {
        return impl->exitCode;
    }
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    float step = impl->options.step;
    bool soundsMade = false;
    for (;;) {
        float dt = step;
        if (realtime) {
            auto now = Clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
            dt = std::min(dt, 0.1f); // a stall must not turn into one huge step
        }
        if (!Tick(backend, dt)) {
            break;
        }
        if (!soundsMade) {
            // The sounds still to be made are made once the first frame is on the screen (a
            // sound the first frame plays was made when it asked); the page makes them
            // between its frames instead. The wait is not game time.
            soundsMade = true;
            while (ClipBank::Global().BuildPending(60)) {
            }
            last = Clock::now();
        }
        if (realtime && dt < step * 0.5f) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return Finish(backend);
}

} // namespace engine
