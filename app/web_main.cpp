// Flinch in the browser: the runtime driven by the page's animation frame. The page address
// takes the same flags as the command line, without the dashes:
//   index.html?scene=Level&players=2&seed=7&trace   (trace lines go to the console)
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/file_io.hpp"
#include "engine/core/log.hpp"
#include "engine/net/duel_message.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/platform/web/web_backend.hpp"
#include "engine/platform/web/web_duel_link.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/text.hpp"
#include "game/game_entry.hpp"
#ifdef FLINCH_WEB_BOTS
#include <emscripten/emmalloc.h>

#include "game/bots/bot_match.hpp"
#endif

// The page side, in app/web_main.js.
extern "C" {
int flinch_web_query_length();
void flinch_web_query_read(char* out, int bytes);
void flinch_web_status(const char* text, int error);
void flinch_web_started();
void flinch_web_first_frame();
void flinch_web_test_hooks();
void flinch_web_main();
int flinch_web_pack(char** out);
}

namespace {

struct WebApp {
    engine::GameEntry game;
    engine::RunOptions options;
    engine::WebBackend backend;
    std::unique_ptr<engine::Runtime> runtime;
    double lastFrame = -1; // ms on the animation-frame clock; < 0: the next frame is a first
    unsigned frames = 0;   // animation frames run so far, the one running included
    bool running = false;
};

WebApp* app = nullptr;
engine::WebDuelLink* probe = nullptr; // flinch_test_duel_open's

// The scene files come as one pack fetched beside the module (app/web_pack.js), mounted where
// the runtime looks for them. False, with the page told why, when there is nothing to play.
bool MountScenes(const char* root) {
    char* bytes = nullptr;
    int size = flinch_web_pack(&bytes);
    if (size < 0) {
        flinch_web_status("Flinch could not load its scenes (flinch.data): reload the page to "
                          "try again.",
                          1);
        return false;
    }
    std::string error;
    size_t files =
        engine::MountPack(std::string_view(bytes, static_cast<size_t>(size)), root, error);
    std::free(bytes);
    if (!error.empty()) {
        engine::Log("the scene pack (flinch.data) is damaged: " + error + "; " +
                    std::to_string(files) + " files before that were kept");
    }
    if (files == 0) {
        flinch_web_status("Flinch could not read its scenes (flinch.data is damaged): reload "
                          "the page to try again.",
                          1);
        return false;
    }
    return true;
}

std::vector<std::string> QueryArguments() {
    int length = flinch_web_query_length();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    flinch_web_query_read(text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    std::vector<std::string> args{"flinch"};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// A step measured on the page's clock, held within what one frame may move the game; with
// --step in the address, the fixed steps instead, one per animation frame.
float StepTo(double now) {
    const std::vector<float>& steps = app->options.steps;
    if (app->options.stepGiven && !steps.empty()) {
        app->lastFrame = now;
        return steps[(app->frames - 1) % steps.size()];
    }
    double dt = app->lastFrame < 0 ? 1.0 / 60.0 : (now - app->lastFrame) / 1000.0;
    app->lastFrame = now;
    return static_cast<float>(std::clamp(dt, 0.0, 0.1));
}

void Stop() {
    if (app->running) {
        app->running = false;
        app->runtime->Finish(app->backend);
        flinch_web_status("Flinch has stopped. Reload the page to play again.", 0);
    }
}

EM_BOOL Frame(double now, void*) {
    if (!app->running) {
        return EM_FALSE;
    }
    ++app->frames;
    if (!app->runtime->Tick(app->backend, StepTo(now))) {
        Stop();
        return EM_FALSE;
    }
    if (app->frames == 1) {
        flinch_web_first_frame();
    }
    // The sounds are made a couple of milliseconds a frame once the game is on screen (one that
    // is asked for sooner is made there and then).
    engine::ClipBank& clips = engine::ClipBank::Global();
    // Not in the first frame: the page shows it the moment this returns.
    if (app->frames > 1 && clips.HasPending()) {
        clips.BuildPending(0.002);
    }
    return EM_TRUE;
}

// A hidden page gets no animation frames: its pause is played out (and drawn) at once, and
// the settings are written while the page can still write them.
void OnPageChange(engine::WebBackend::PageChange change) {
    using Change = engine::WebBackend::PageChange;
    if (!app->running) {
        return;
    }
    if (change == Change::Shown) {
        app->lastFrame = -1; // the time away is not a step
        return;
    }
    if (change == Change::Hidden &&
        !app->runtime->Tick(app->backend, StepTo(emscripten_get_now()))) {
        Stop();
        return;
    }
    app->runtime->Settings().Save();
}

} // namespace

extern "C" {

// For the browser tests (Module.flinch.find/rect/scene, in app/web_main.js).
EMSCRIPTEN_KEEPALIVE int flinch_test_find(const char* path) {
    if (app == nullptr || !app->runtime) {
        return 0;
    }
    return app->runtime->GetEngine().Find(path) != nullptr ? 1 : 0;
}

// The object's box on the reference screen (its bounding rectangle when turned): x, y, w, h.
EMSCRIPTEN_KEEPALIVE float* flinch_test_rect(const char* path) {
    static float rect[4];
    if (app == nullptr || !app->runtime) {
        return nullptr;
    }
    engine::Object* o = app->runtime->GetEngine().Find(path);
    if (o == nullptr) {
        return nullptr;
    }
    engine::Affine t = o->BoxTransform();
    engine::Vec2 size = o->RectSize();
    const engine::Vec2 corners[4] = {{0, 0}, {size.x, 0}, {size.x, size.y}, {0, size.y}};
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (engine::Vec2 c : corners) {
        engine::Vec2 p = t.Apply(c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    rect[0] = x0;
    rect[1] = y0;
    rect[2] = x1 - x0;
    rect[3] = y1 - y0;
    return rect;
}

// The animation frame the page is in: an event handler reads the last one run, and the
// engine handles what arrived meanwhile in the next.
EMSCRIPTEN_KEEPALIVE unsigned flinch_test_frame() {
    return app != nullptr ? app->frames : 0;
}

// What the Text on the object says ("" when there is none).
EMSCRIPTEN_KEEPALIVE const char* flinch_test_text(const char* path) {
    static std::string text;
    text.clear();
    if (app != nullptr && app->runtime) {
        engine::Object* o = app->runtime->GetEngine().Find(path);
        if (engine::Text* t = o != nullptr ? o->GetComponent<engine::Text>() : nullptr) {
            text = t->text;
        }
    }
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* flinch_test_scene() {
    if (app == nullptr || !app->runtime) {
        return "";
    }
    return app->runtime->GetEngine().ActiveSceneName().c_str();
}

// The page's link to the duel relay, tried on its own: opens a link to `url` and asks for a
// room. 0, with the reason logged, when the address is not a relay's.
EMSCRIPTEN_KEEPALIVE int flinch_test_duel_open(const char* url) {
    if (probe == nullptr) {
        probe = new engine::WebDuelLink();
    }
    std::string error;
    if (!probe->Connect(url, error)) {
        engine::Log("duel link: " + error);
        return 0;
    }
    engine::net::DuelMessage create;
    create.type = engine::net::DuelType::Create;
    return probe->Send(engine::net::EncodeDuelMessage(create)) ? 1 : 0;
}

// What that link has come to: "connecting", "open", "closed: REASON", or the last message
// received, by its type and code ("Created K7RM2Q").
EMSCRIPTEN_KEEPALIVE const char* flinch_test_duel_poll() {
    static std::string said;
    if (probe == nullptr) {
        return "";
    }
    std::string bytes;
    bool received = false;
    while (probe->Receive(bytes)) {
        engine::net::DuelMessage m;
        const engine::net::DuelParseResult r = engine::net::ParseDuelMessage(bytes, m);
        said = r.status == engine::net::DuelParse::Ok
                   ? std::string(engine::net::DuelTypeName(m.type)) + " " + m.code
                   : "unreadable: " + r.reason;
        received = true;
    }
    if (!received && said.empty()) {
        switch (probe->GetState()) {
        case engine::net::DuelLink::State::Connecting:
            return "connecting";
        case engine::net::DuelLink::State::Open:
            return "open";
        case engine::net::DuelLink::State::Closed:
            said = "closed: " + probe->CloseReason();
            break;
        }
    }
    return said.c_str();
}

#ifdef FLINCH_WEB_BOTS
// A build of the page for bench/web_bench.sh only (compiled with -DFLINCH_WEB_BOTS): instead
// of the game it plays bot matches against the computer inside the page's own module, all on
// one headless game kept from call to call. Gives the wasm memory in bytes, the heap in use,
// the matches played to their end so far and the ones that broke a rule of the game.
EMSCRIPTEN_KEEPALIVE double* flinch_bench_bot_matches(int count, unsigned seed) {
    static double result[4];
    static game::bots::HeadlessGame* bots = nullptr;
    static int finished = 0, broken = 0;
    if (bots == nullptr) {
        bots = new game::bots::HeadlessGame(seed, "/scenes");
    }
    for (int i = 0; i < count; ++i) {
        game::bots::BotMatchOptions options;
        options.seed = seed + static_cast<unsigned>(i);
        game::bots::BotMatchResult r = game::bots::PlayBotMatch(*bots, options);
        finished += r.finished ? 1 : 0;
        if (!r.failure.empty()) {
            ++broken;
            engine::Log("bot match (" + game::bots::Describe(options) + "): " + r.failure);
        }
    }
    result[0] = static_cast<double>(__builtin_wasm_memory_size(0)) * 65536.0;
    result[1] = static_cast<double>(emmalloc_dynamic_heap_size() - emmalloc_free_dynamic_memory());
    result[2] = finished;
    result[3] = broken;
    return result;
}
#endif

} // extern "C"

int main() {
    flinch_web_main();
    // The page has no file system: the scene files are mounted from their pack at /scenes.
    setenv("FLINCH_SCENES", "/scenes", 0);
    if (!MountScenes("/scenes")) {
        return 1;
    }
#ifdef FLINCH_WEB_BOTS
    return 0; // the page waits for flinch_bench_bot_matches
#endif
    app = new WebApp();
    flinch_web_test_hooks();
    app->game = game::Entry();
    std::vector<std::string> args = QueryArguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::string error;
    if (!engine::ParseRunOptions(static_cast<int>(argv.size()), argv.data(), app->options, error,
                                 app->game.flags)) {
        engine::Log("page address: " + error + "; starting without its flags");
        app->options = engine::RunOptions{};
    }
    if (!app->options.recordAudio.empty()) {
        engine::Log("page address: --record-audio needs a file system; the page records nothing");
        app->options.recordAudio.clear();
    }
    app->runtime = std::make_unique<engine::Runtime>(app->options, app->game);
    app->backend.onPageChange = OnPageChange;
    if (!app->runtime->Begin(app->backend)) {
        flinch_web_status("Flinch could not start (the console says why).", 1);
        return 1;
    }
    app->running = true;
    flinch_web_started();
    emscripten_request_animation_frame_loop(Frame, nullptr);
    return 0;
}
