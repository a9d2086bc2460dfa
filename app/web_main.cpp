// Flinch in the browser: the runtime driven by the page's animation frame. The page address
// takes the same flags as the command line, without the dashes:
//   index.html?scene=Level&players=2&seed=7&trace   (trace lines go to the console)
// and an online duel instead of the game's opening, against a friend on another device:
//   index.html?duel=host                  makes a room and shows its code
//   index.html?duel=join&code=K7RM2Q      joins the friend's room
// with &relay=ws://HOST:PORT for a relay other than the one the page was served beside (the
// one its policy names). When the duel is over the game comes up at its main menu; the game's
// own menu asks for a duel through game/online/duel_request.hpp, played by the same loop.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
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
#include "game/online/duel_handoff.hpp"
#include "game/online/duel_lobby.hpp"
#include "game/online/duel_request.hpp"
#include "game/online/duel_screen.hpp"
#include "game/online/duel_side.hpp"
#include "game/online/duel_view.hpp"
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
int flinch_web_default_relay_length();
void flinch_web_default_relay_read(char* out, int bytes);
int flinch_web_page_address(char* out, int bytes);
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
    // An online duel in place of the game (the runtime is put away meanwhile).
    std::unique_ptr<game::online::DuelScreen> duel;
    std::unique_ptr<engine::WebDuelLink> duelLink;
    // Or one the game's ONLINE menu made and handed over once the friend was there.
    std::unique_ptr<game::online::DuelHandoff> handoff;
    std::string duelTrace; // with ?trace: the duel's lines not yet read by the tests
    // A duel that could not start, said on the screen until `noticeUntil` (ms).
    std::string notice;
    engine::DrawList noticeList;
    double noticeUntil = 0;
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

bool StartGame(const std::string& scene) {
    app->options.scene = scene;
    app->runtime = std::make_unique<engine::Runtime>(app->options, app->game);
    app->lastFrame = -1;
    if (!app->runtime->Begin(app->backend)) {
        app->runtime.reset();
        flinch_web_status("Flinch could not start (the console says why).", 1);
        return false;
    }
    return true;
}

std::string DefaultRelay() {
    const int length = flinch_web_default_relay_length();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    flinch_web_default_relay_read(text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

void Notice(const std::string& words) {
    engine::Log("duel: " + words);
    app->notice = words;
    app->noticeUntil = emscripten_get_now() + 5000;
    game::online::StatusScreen(app->notice, app->noticeList);
}

// Puts the game away (one game at a time) and starts the duel asked for; what cannot start is
// said on the screen, and the game comes back after it.
void StartDuel(const game::online::DuelRequest& request) {
    if (app->runtime) {
        app->runtime->Finish(app->backend);
        app->runtime.reset();
    }
    const std::string relay = request.relay.empty() ? DefaultRelay() : request.relay;
    if (relay.empty()) {
        Notice("This page has no duel relay beside it: serve it with ./play --web, or give one "
               "in the address (&relay=ws://HOST:PORT).");
        return;
    }
    app->duelLink = std::make_unique<engine::WebDuelLink>();
    std::string error;
    if (!app->duelLink->Connect(relay, error)) {
        app->duelLink.reset();
        Notice("The duel relay's address does not read: " + error);
        return;
    }
    game::online::DuelScreenOptions o;
    o.create = request.create;
    o.code = request.code;
    o.hand = request.hand;
    o.trace = app->options.trace;
    o.sound = &app->backend;
    o.line = [](std::string_view line) {
        // To the console as the game's trace goes (the room's code always, the rest with
        // ?trace), and kept for the tests to read.
        std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
        if (app->options.trace && app->duelTrace.size() < (8u << 20)) {
            app->duelTrace.append(line.data(), line.size());
            app->duelTrace += '\n';
        }
    };
    app->duel = std::make_unique<game::online::DuelScreen>();
    app->duel->Start(o, *app->duelLink);
    app->backend.KeepScreenOn(true);
}

// A frame of the duel (or of what said it could not start); the game once it is over.
bool DuelFrame(double now, float dt) {
    std::vector<engine::PlatformEvent> events;
    app->backend.Poll(events);
    if (app->handoff) {
        app->handoff->Screen().SetScreenArea(app->backend.VisibleArea());
        app->backend.Present(app->handoff->Step(events, static_cast<int64_t>(now * 1000.0)));
        app->backend.Advance(dt);
        if (!app->handoff->Done()) {
            return true;
        }
        game::online::SetLastDuelResult(app->handoff->Screen().Result());
        app->handoff.reset();
        app->backend.StopAudio();
    } else if (app->duel) {
        app->duel->SetScreenArea(app->backend.VisibleArea());
        app->backend.Present(app->duel->Step(events, static_cast<int64_t>(now * 1000.0)));
        app->backend.Advance(dt);
        if (!app->duel->Over()) {
            return true;
        }
        game::online::SetLastDuelResult(app->duel->Result());
        app->duel.reset();
        app->duelLink.reset();
        app->backend.StopAudio();
    } else {
        app->backend.Present(app->noticeList);
        if (now < app->noticeUntil) {
            return true;
        }
        app->notice.clear();
    }
    return StartGame(game::online::AfterDuelScene);
}

EM_BOOL Frame(double now, void*) {
    if (!app->running) {
        return EM_FALSE;
    }
    ++app->frames;
    const float dt = StepTo(now);
    if (app->duel || app->handoff || !app->notice.empty()) {
        if (!DuelFrame(now, dt)) {
            app->running = false;
            return EM_FALSE;
        }
    } else if (!app->runtime->Tick(app->backend, dt) && !game::online::DuelHandoff::Given()) {
        Stop();
        return EM_FALSE;
    }
    if (app->runtime && game::online::DuelHandoff::Given()) {
        // The menu's game quit to let its duel play: one game at a time.
        app->runtime->Finish(app->backend);
        app->runtime.reset();
        app->handoff = game::online::DuelHandoff::Take();
        if (game::online::DuelSide* side = app->handoff->Screen().Side()) {
            side->sound = &app->backend;
        }
        app->backend.KeepScreenOn(true);
    }
    if (app->frames == 1) {
        flinch_web_first_frame();
    }
    game::online::DuelRequest request;
    if (app->runtime && game::online::TakeDuelRequest(request)) {
        StartDuel(request);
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
    if (!app->running || !app->runtime) {
        return; // a duel saves nothing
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

namespace {

// The game the look-ups of the browser tests read: the page's, or while a duel takes the
// screen the duel's match, whose picture seat 1's device shows turned half a turn.
engine::Engine* LookedAt(bool& turned) {
    turned = false;
    if (app == nullptr) {
        return nullptr;
    }
    if (app->runtime) {
        return &app->runtime->GetEngine();
    }
    game::online::DuelScreen* d = app->duel      ? app->duel.get()
                                  : app->handoff ? &app->handoff->Screen()
                                                 : nullptr;
    game::online::DuelSide* side = d ? d->Side() : nullptr;
    if (side == nullptr || side->GetHost() == nullptr) {
        return nullptr;
    }
    turned = side->Seat() == 1;
    return &side->GetHost()->GetEngine();
}

} // namespace

extern "C" {

// For the browser tests (Module.flinch.find/rect/scene, in app/web_main.js): the page's
// game, or during a duel its match.
EMSCRIPTEN_KEEPALIVE int flinch_test_find(const char* path) {
    bool turned = false;
    engine::Engine* e = LookedAt(turned);
    return e != nullptr && e->Find(path) != nullptr ? 1 : 0;
}

// The object's box on the reference screen (its bounding rectangle when turned): x, y, w, h;
// during a duel where this device shows it.
EMSCRIPTEN_KEEPALIVE float* flinch_test_rect(const char* path) {
    static float rect[4];
    bool turned = false;
    engine::Engine* e = LookedAt(turned);
    engine::Object* o = e != nullptr ? e->Find(path) : nullptr;
    if (o == nullptr) {
        return nullptr;
    }
    engine::Affine t = o->BoxTransform();
    if (turned) {
        t = engine::Affine{-1, 0, 0, -1, engine::ReferenceWidth, engine::ReferenceHeight} * t;
    }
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

// The duel the page plays, for the browser tests: {"phase", "code", "frame", "seconds",
// "over", "end", "winner", "seat", "status", "match" (1, then 2 after a rematch...)}; phase "none"
// when no duel is on (the last one's end is kept), "notice" while a duel that could not start says
// why (in "status").
EMSCRIPTEN_KEEPALIVE const char* flinch_test_duel_state() {
    static std::string said;
    if (app == nullptr) {
        return "{}";
    }
    const game::online::DuelScreen* d = app->duel      ? app->duel.get()
                                        : app->handoff ? &app->handoff->Screen()
                                                       : nullptr;
    game::online::DuelResult r;
    if (d) {
        r = d->Result();
    } else if (game::online::LastDuelResult()) {
        r = *game::online::LastDuelResult();
    }
    std::string status;
    for (char c : d || !app->notice.empty() ? (d ? r.status : app->notice) : r.status) {
        if (c == '"' || c == '\\') {
            status += '\\';
        }
        status += c >= ' ' ? c : ' ';
    }
    char numbers[192];
    std::snprintf(numbers, sizeof numbers,
                  "\"frame\":%u,\"seconds\":%.3f,\"over\":%s,\"winner\":%d,\"seat\":%d,"
                  "\"score1\":%d,\"score2\":%d,\"match\":%d",
                  d ? d->Frame() : 0u, d ? static_cast<double>(d->MatchSeconds()) : 0.0,
                  d && d->Phase() == engine::net::DuelPhase::Over ? "true" : "false", r.winner,
                  r.seat, r.score1, r.score2, d && d->Session() ? d->Session()->MatchNumber() : 0);
    said = std::string("{\"phase\":\"") +
           (d                     ? engine::net::DuelPhaseName(d->Phase())
            : app->notice.empty() ? "none"
                                  : "notice") +
           "\",\"code\":\"" + (d && d->Session() ? d->Session()->Code() : std::string()) +
           "\",\"end\":\"" + engine::net::DuelEndName(r.end) + "\",\"status\":\"" + status + "\"," +
           numbers + "}";
    return said.c_str();
}

// The duel's trace lines since the last call (the page keeps them with ?trace).
EMSCRIPTEN_KEEPALIVE const char* flinch_test_duel_trace() {
    static std::string taken;
    taken.clear();
    if (app != nullptr) {
        taken.swap(app->duelTrace);
    }
    return taken.c_str();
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
    // The duel's words of the address are the page's own, not the runtime's.
    std::string duelMode, duelCode, duelRelay;
    bool duelAsked = false;
    std::vector<const char*> argv;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* into = a == "--duel"    ? &duelMode
                            : a == "--code"  ? &duelCode
                            : a == "--relay" ? &duelRelay
                                             : nullptr;
        if (into) {
            duelAsked = duelAsked || a == "--duel";
            if (i + 1 < args.size()) {
                *into = args[++i];
            }
            continue;
        }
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
    app->backend.onPageChange = OnPageChange;
    // The ONLINE menu: the page's WebSocket to the relay (the address's, else the one beside
    // the page), and this page's address for the link that joins a room.
    game::online::DuelPlatform::defaultRelay = duelRelay.empty() ? DefaultRelay() : duelRelay;
    {
        std::string address(2048, '\0');
        address.resize(static_cast<size_t>(std::max(
            0, flinch_web_page_address(address.data(), static_cast<int>(address.size())))));
        game::online::DuelPlatform::pageAddress = address;
    }
    game::online::DuelPlatform::makeLink = [](const std::string& relay, std::string& why) {
        auto socket = std::make_unique<engine::WebDuelLink>();
        std::unique_ptr<engine::net::DuelLink> link;
        if (socket->Connect(relay, why)) {
            link = std::move(socket);
        }
        return link;
    };
    if (duelAsked) {
        // The duel first; the game after it, at its main menu.
        if (duelMode == "host" || duelMode == "join") {
            game::online::DuelRequest request;
            request.create = duelMode == "host";
            request.code = duelCode;
            request.relay = duelRelay;
            if (!request.create && duelCode.empty()) {
                Notice("To join a duel the address needs the friend's code, like "
                       "?duel=join&code=K7RM2Q");
            } else {
                StartDuel(request);
            }
        } else {
            Notice("The address asks for a duel as \"" + duelMode +
                   "\": it takes ?duel=host, or ?duel=join&code= with the friend's code");
        }
    } else if (!StartGame(app->options.scene)) {
        return 1;
    }
    app->running = true;
    flinch_web_started();
    emscripten_request_animation_frame_loop(Frame, nullptr);
    return 0;
}
