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
#include "engine/core/number_text.hpp"
#include "engine/platform/wav_recorder.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/settings/settings_store.hpp"
#ifdef __EMSCRIPTEN__
#include "engine/platform/web/web_settings_store.hpp"
#endif

namespace engine {

namespace {

bool ParseNumber(const std::string& s, double& out) {
    if (s.empty() || s.size() > 64 || s.find_first_not_of("0123456789.+-eE") != std::string::npos) {
        return false;
    }
    double v = 0;
    if (ReadNumber(s, v).used != s.size() || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

// A file or folder named on the command line: control bytes in it would end up raw in every
// message and log line that names the file, so they are refused once, here.
bool PlainPath(const std::string& flag, const std::string& path, std::string& error) {
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            error =
                flag + " needs a name without control bytes, got '" + EscapeForMessage(path) + "'";
            return false;
        }
    }
    return true;
}

// The shortest and longest frame a fixed step may take.
constexpr double MinStep = 0.001, MaxStep = 1.0;
constexpr size_t MaxSteps = 1000;

// "1/30", "0.0125", or a list of them that repeats: "0.01,0.025".
bool ParseSteps(const std::string& v, std::vector<float>& out) {
    out.clear();
    size_t start = 0;
    while (start <= v.size()) {
        size_t comma = v.find(',', start);
        std::string item =
            v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double step = 0;
        size_t slash = item.find('/');
        if (slash != std::string::npos) {
            double a = 0, b = 0;
            if (!ParseNumber(item.substr(0, slash), a) || !ParseNumber(item.substr(slash + 1), b) ||
                !(b > 0)) {
                return false;
            }
            step = a / b;
        } else if (!ParseNumber(item, step)) {
            return false;
        }
        if (!(step >= MinStep && step <= MaxStep) || out.size() >= MaxSteps) {
            return false;
        }
        out.push_back(static_cast<float>(step));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return !out.empty();
}

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// "YYYY-MM-DD", a day that exists, from 1970 to 9999.
bool ParseDate(const std::string& v, int64_t& days) {
    if (v.size() != 10 || v[4] != '-' || v[7] != '-') {
        return false;
    }
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (v[i] < '0' || v[i] > '9') {
            return false;
        }
    }
    int y = std::stoi(v.substr(0, 4)), m = std::stoi(v.substr(5, 2)), d = std::stoi(v.substr(8, 2));
    if (y < 1970 || m < 1 || m > 12 || d < 1) {
        return false;
    }
    days = DaysFromCivil(y, m, d);
    int64_t yy = 0;
    int mm = 0, dd = 0;
    CivilFromDays(days, yy, mm, dd);
    return yy == y && mm == m && dd == d; // 2027-02-30 comes back as March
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
           "  --seconds S         stop after S seconds of game time (at most 86400)\n"
           "  --step S            fixed frame step: 1/30, 0.005, or a list that repeats such as\n"
           "                      0.01,0.025 (each from 0.001 to 1; default 1/60)\n"
           "  --seed N            seed of the random source (default 1)\n"
           "  --data-dir DIR      keep saved settings in DIR instead of the player's folder\n"
           "  --today YYYY-MM-DD  the date the game believes (its clock starts at noon)\n"
           "  --screenshot FILE   save what the screen shows after --seconds as a PNG\n"
           "  --record-audio FILE.wav   the sound over the run as a 16-bit stereo WAV: what the\n"
           "                      speaker gets (headless: the samples of each frame's step)\n"
           "input, at T seconds of game time; X,Y in reference coordinates (1080x1920, y down):\n"
           "  --tap T:X,Y         a finger down at X,Y, up one frame later (repeatable)\n"
           "  --touch T:ID:down|move|up:X,Y   one event of finger ID (0..99) or of the mouse\n"
           "                      buttons mouse, right, middle\n"
           "  --drag T0:X0,Y0:T1:X1,Y1[:ID]   down at T0, a move every frame, up at T1\n"
           "  --hold T0:T1:X,Y    down at T0, up at T1\n"
           "  --key T:NAME        a key down, up one frame later, by its code (KeyA, Space,\n"
           "                      Enter, Escape, ArrowLeft...)\n"
           "  --key-down T:NAME, --key-up T:NAME   a key held from one to the other\n"
           "  --app-pause T, --app-resume T        the application loses / gets back the\n"
           "                      foreground, as a window or page reports it\n"
           "  --back T            the system's Back: a phone's back gesture, a browser's Back\n"
           "  --input FILE        the same, one a line (\"--touch 1:0:down:540,960\"); a --trace\n"
           "                      output plays back its input lines\n"
           "  --trace             print one line per event: input applied, log lines, sound\n"
           "                      cues, animation states and scene changes, game time first\n"
           "  --help              this text\n" +
           game;
}

bool ParseRunOptions(int argc, const char* const* argv, RunOptions& out, std::string& error,
                     const std::vector<GameFlag>& gameFlags) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = EscapeForMessage(a) + " needs a value";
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
        } else if (a == "--scene") {
            if (!value(out.scene)) {
                return false;
            }
            if (!SceneLibrary::IsValidName(out.scene)) {
                error = "--scene needs a scene's name (letters, digits, _ and -), got '" +
                        EscapeForMessage(out.scene) + "'";
                return false;
            }
        } else if (a == "--seconds") {
            int64_t us = 0;
            if (!value(v) || !ParseSeconds(v, us)) {
                error = error.empty()
                            ? "--seconds needs a number of seconds from 0 to 86400, got '" +
                                  EscapeForMessage(v) + "'"
                            : error;
                return false;
            }
            out.seconds = static_cast<float>(static_cast<double>(us) / 1e6);
        } else if (a == "--step") {
            if (!value(v) || !ParseSteps(v, out.steps)) {
                error = error.empty() ? "--step needs a frame step from 0.001 to 1 second, like "
                                        "1/30 or 0.005, or a list of them like 0.01,0.025; got '" +
                                            EscapeForMessage(v) + "'"
                                      : error;
                out.steps = {1.0f / 60.0f};
                return false;
            }
            out.step = out.steps.front();
            out.stepGiven = true;
        } else if (a == "--today") {
            int64_t days = 0;
            if (!value(v) || !ParseDate(v, days)) {
                error = error.empty() ? "--today needs a date YYYY-MM-DD from 1970 to 9999 that "
                                        "exists, got '" +
                                            EscapeForMessage(v) + "'"
                                      : error;
                return false;
            }
            out.today = v;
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
            if (!value(out.dataDir) || !PlainPath(a, out.dataDir, error)) {
                return false;
            }
        } else if (a == "--screenshot") {
            if (!value(out.screenshot) || !PlainPath(a, out.screenshot, error)) {
                return false;
            }
        } else if (a == "--record-audio") {
            if (!value(out.recordAudio) || !PlainPath(a, out.recordAudio, error)) {
                return false;
            }
            if (out.recordAudio.empty() || out.recordAudio.back() == '/') {
                error = "--record-audio needs a file name, like run.wav";
                return false;
            }
        } else if (IsInputFlag(a)) {
            if (!value(v) || !ParseInputFlag(a, v, out.input, error)) {
                return false;
            }
        } else if (a == "--input") {
            if (!value(v) || !PlainPath(a, v, error) || !ReadInputFile(v, out.input, error)) {
                return false;
            }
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
                error = "unknown option '" + EscapeForMessage(a) + "'";
                return false;
            }
        }
    }
    if (!out.screenshot.empty() && out.seconds < 0) {
        error = "--screenshot needs --seconds to say when";
        return false;
    }
    return CheckScript(out.input, error);
}

struct Runtime::Impl {
    RunOptions options;
    GameEntry game;
    std::unique_ptr<SettingsStore> settings; // outlives the host
    WavRecorder recorder;
    std::unique_ptr<Host> host;
    Engine* engine = nullptr; // the host's
    ScriptPlayer script;
    std::vector<PlatformEvent> scripted; // this frame's scripted events, handed to the backend
    std::vector<PlatformEvent> events;   // this frame's, kept so that a frame allocates nothing
    size_t nextStep = 0;                 // the next of options.steps
    bool finished = false;
    int exitCode = 0;
    LogSink previousSink;
    // The scene the run was asked to start in, and whether it has been shown: a build fault
    // before that is a run that could not start.
    std::string startScene;
    bool started = false;
    bool presented = false; // the first frame is on the screen
    uint64_t buildFaultsSeen = 0;
    std::string runFault; // headless: the last build fault after the start, for the exit
};

Runtime::Runtime(const RunOptions& options, const GameEntry& game)
    : impl(std::make_unique<Impl>()) {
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
#ifdef __EMSCRIPTEN__
    // A page has no data folder: its settings live in the browser's local storage.
    impl->settings = std::make_unique<WebSettingsStore>();
#else
    const std::string dataDir =
        options.dataDir.empty() ? DefaultSettingsDir(game.dataFolder) : options.dataDir;
    if (options.saveNothing) {
        // What the folder holds, kept in memory only: the run's saves go nowhere.
        SettingEntries saved = FileSettingsStore(dataDir).Entries();
        impl->settings = std::make_unique<MemorySettingsStore>(std::move(saved));
    } else {
        impl->settings = std::make_unique<FileSettingsStore>(dataDir);
    }
#endif
    HostOptions ho;
    ho.settings = impl->settings.get();
    ho.seed = options.seed;
    ho.registerComponents = game.registerComponents;
    ho.resetStatics = game.resetStatics;
    // A scripted or headless run must be reproducible frame for frame, so background loads
    // are parsed on the frame they are asked for instead of racing a worker thread.
    ho.backgroundThreads = !options.headless && options.seconds < 0;
    ho.animatorHistory = false; // nothing in a run of the game reads it
    ho.scenesDir = game.scenesDir;
    impl->host = std::make_unique<Host>(std::move(ho));
    impl->engine = &impl->host->GetEngine();
    if (trace) {
        impl->engine->trace = [](float t, std::string_view what) {
            std::printf("%8.3f %.*s\n", static_cast<double>(t), static_cast<int>(what.size()),
                        what.data());
            std::fflush(stdout);
        };
    }
    impl->script = ScriptPlayer(options.input);
    impl->scripted.reserve(16);
    int64_t days = 0;
    if (!options.today.empty() && ParseDate(options.today, days)) {
        // The date the game believes: the given day from noon, moving with the game's clock
        // (a run that crosses midnight sees the next day), so every run of a script sees the
        // same dates whatever the machine's clock says.
        SetLocalDateTimeSource([this, days] {
            int64_t seconds = 12 * 3600;
            if (impl->engine) {
                seconds += impl->engine->GetTime().unscaledTicks / 1000000;
            }
            int64_t y = 0;
            int m = 0, d = 0;
            CivilFromDays(days + seconds / 86400, y, m, d);
            int64_t s = seconds % 86400;
            char buf[40];
            std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                          static_cast<long long>(y), m, d, static_cast<long long>(s / 3600),
                          static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
            return std::string(buf);
        });
    }
}

Runtime::~Runtime() {
    if (!impl->options.today.empty()) {
        SetLocalDateTimeSource({});
    }
    impl->engine = nullptr;
    impl->host.reset();
    SetLogSink(impl->previousSink);
}

Engine& Runtime::GetEngine() {
    return *impl->engine;
}
Mixer& Runtime::GetMixer() {
    return impl->host->GetMixer();
}
SettingsStore& Runtime::Settings() {
    return *impl->settings;
}

bool Runtime::Begin(Backend& backend) {
    Engine& e = *impl->engine;
    e.openUrl = [&backend](const std::string& url) { backend.OpenUrl(url); };
    e.keepScreenOn = [&backend](bool on) { backend.KeepScreenOn(on); };
    e.buzz = [&backend](int player, float strength, float seconds) {
        backend.Buzz(player, strength, seconds);
    };
    e.audioWaitsForGesture = [&backend] { return backend.AudioWaitsForGesture(); };
    e.homeScene = impl->game.homeScene;
    e.leaveGame = [&backend] { backend.LeaveGame(); };
    e.platform = backend.Platform();
    if (!impl->options.recordAudio.empty()) {
        std::string error;
        const int rate = impl->host->GetMixer().SampleRate();
        if (!impl->recorder.Open(impl->options.recordAudio, rate, 2, error)) {
            std::fprintf(stderr, "flinch: --record-audio '%s': %s\n",
                         EscapeForMessage(impl->options.recordAudio).c_str(),
                         EscapeForMessage(error).c_str());
            impl->exitCode = 1;
            return false;
        }
        backend.RecordAudioTo(&impl->recorder);
    }
    backend.StartAudio(impl->host->GetMixer());
    backend.KeepScreenOn(true);
    std::string first = impl->options.scene.empty() ? impl->game.firstScene : impl->options.scene;
    impl->startScene = first;
    impl->started = false;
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
                     EscapeForMessage(first).c_str());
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
    // The script's events for this frame go in through the backend, as a device's would.
    const int64_t now =
        e.GetTime().unscaledTicks +
        (dt > 0 && std::isfinite(dt) ? std::llround(static_cast<double>(dt) * 1e6) : 0);
    m.scripted.clear();
    m.script.Frame(now, m.scripted);
    for (const PlatformEvent& ev : m.scripted) {
        backend.Inject(ev);
    }
    backend.Poll(events);
    if (m.options.trace) {
        for (const PlatformEvent& ev : events) {
            std::string line = DescribeEvent(now, ev);
            if (!line.empty()) {
                std::printf("%8.3f input %s\n", static_cast<double>(now) / 1e6, line.c_str());
            }
        }
        std::fflush(stdout);
    }
    for (auto& ev : events) {
        e.QueueEvent(ev);
    }
    e.SetScreenArea(backend.VisibleArea());
    m.host->RunFrame(dt);
    if (e.BuildFaultCount() != m.buildFaultsSeen) {
        m.buildFaultsSeen = e.BuildFaultCount();
        if (!m.started) {
            // The scene asked for, or one it needs, did not build: the run has nothing to show.
            std::fprintf(stderr, "flinch: cannot start in scene '%s': %s\n",
                         EscapeForMessage(m.startScene).c_str(),
                         EscapeForMessage(e.LastBuildFault()).c_str());
            m.exitCode = 1;
            m.finished = true;
            return false;
        }
        if (m.options.headless) {
            // Nobody sees the screen of a headless run: its exit says that something broke.
            m.runFault = e.LastBuildFault();
            m.exitCode = 1;
        }
    }
    if (!m.started && e.ActiveSceneName() == m.startScene) {
        m.started = true;
    }
    const bool wasShown = m.presented;
    backend.Present(e.Frame());
    if (!m.presented) {
        m.presented = true;
        if (afterFirstFrame) {
            afterFirstFrame();
        }
    }
    if (wasShown && e.Scenes() != nullptr) {
        // The templates the scenes refer to and have not asked for yet (the hands Intro
        // holds for later), one a frame once the first is on the screen: a step of a
        // fraction of a millisecond instead of all of them before the first frame.
        std::string name, error;
        if (LibraryOf(e).ReadNextWanted(name, error) && !error.empty()) {
            e.ReportBuildFault("template '" + name + "'", "Can't read template: " + error);
        }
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
    if (!m.runFault.empty()) {
        std::fprintf(stderr, "flinch: a scene or template did not build during the run: %s\n",
                     EscapeForMessage(m.runFault).c_str());
    }
    if (!m.options.screenshot.empty()) {
        if (!backend.SaveScreenshot(m.options.screenshot, m.engine->Frame())) {
            std::fprintf(stderr, "flinch: could not save the screenshot '%s'\n",
                         EscapeForMessage(m.options.screenshot).c_str());
            m.exitCode = 1;
        }
    }
    m.engine->Quit();
    m.settings->Save();
    // A script or test must not take a run whose progress never reached the disk for a good
    // one; a window goes on as it did, with the store's once-per-run line.
    const SettingsStore& store = *m.settings;
    if (m.options.headless && store.SavesTried() > 0 && store.SavesWorked() == 0) {
        std::fprintf(stderr,
                     "flinch: none of this run's %d saves reached the disk; the settings line "
                     "above says what is wrong and how to fix it\n",
                     store.SavesTried());
        if (m.exitCode == 0) {
            m.exitCode = 1;
        }
    }
    backend.StopAudio();
    backend.KeepScreenOn(false);
    if (m.recorder.IsOpen()) {
        backend.RecordAudioTo(nullptr);
        std::string error;
        if (!m.recorder.Finish(error)) {
            std::fprintf(stderr, "flinch: --record-audio '%s': %s\n",
                         EscapeForMessage(m.options.recordAudio).c_str(),
                         EscapeForMessage(error).c_str());
            m.exitCode = 1;
        } else if (m.recorder.Frames() == 0) {
            Log("--record-audio: no sound reached the speaker (no audio device?); the file is "
                "empty");
        }
    }
    return m.exitCode;
}

int Runtime::Run(Backend& backend, bool realtime) {
    if (!Begin(backend)) {
        return impl->exitCode;
    }
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const std::vector<float>& steps = impl->options.steps;
    float step = steps.empty() ? 1.0f / 60.0f : steps.front();
    bool soundsMade = false;
    for (;;) {
        float dt = step;
        if (!realtime && !steps.empty()) {
            dt = steps[impl->nextStep];
            impl->nextStep = (impl->nextStep + 1) % steps.size();
        }
        if (realtime && backend.Asleep()) {
            // Minimised or hidden: a frame when something happens (the window comes back, a
            // quit) or twice a second, instead of drawing what nobody sees.
            backend.WaitForEvents(0.5f);
        }
        const auto frameStart = Clock::now();
        if (realtime) {
            dt = std::chrono::duration<float>(frameStart - last).count();
            last = frameStart;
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
        // No frame sooner than the display can show one, on the wall clock or stepped by
        // script (a scripted run in a window plays at the display's pace, as it does where
        // presents wait for the refresh). Where they do wait (vsync) this finds the time
        // already spent; where they do not, or where an unchanged picture is not presented
        // at all, it is what keeps a still menu from running hundreds of frames a second.
        // Headless backends have no display and run as fast as they can.
        const float least = backend.MinFrameSeconds();
        if (least > 0) {
            std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<float>(least)));
        } else if (realtime && dt < step * 0.5f) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return Finish(backend);
}

} // namespace engine
