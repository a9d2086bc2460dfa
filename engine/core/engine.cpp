#include "engine/core/engine.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_library.hpp"

namespace engine {

struct RoutineState {
    uint64_t id = 0;
    Component* owner = nullptr;
    std::string name;
    coro::handle<Routine::promise_type> handle;
    WaitRequest wait;
    int64_t until = 0;
    int beginFrame = 0;
    int targetFrame = 0;
    bool running = false;
    bool dead = false;
};

void WaitAwaiter::await_suspend(coro::handle<Routine::promise_type> h) noexcept {
    RoutineState* s = h.promise().state;
    s->owner->GetEngine().ScheduleWait(s, request);
}

// A background load: the worker thread reads and parses; the main thread builds.
struct AsyncLoad {
    std::shared_ptr<SceneLoadOperation> op;
    std::thread worker;
    std::atomic<bool> finished{false};
    std::shared_ptr<const SceneDesc> desc;
    std::string error;
};

enum class Phase { Idle, Routines, EndOfFrame };

struct Engine::Impl {
    std::unique_ptr<SceneLibrary> library;
    std::vector<std::unique_ptr<RoutineState>> routines; // start order
    std::unordered_map<uint64_t, RoutineState*> byId;
    uint64_t lastRoutineId = 0;
    Phase phase = Phase::Idle;
    std::shared_ptr<const SceneDesc> pendingScene;
    std::vector<std::unique_ptr<AsyncLoad>> loads;
    std::vector<Object*> destroyObjects;
    std::vector<Component*> destroyComponents;
    std::string activeName;

    void Kill(RoutineState* s) {
        if (s->dead) {
            return;
        }
        s->dead = true;
        if (!s->running && s->handle) {
            s->handle.destroy();
            s->handle = {};
        }
    }
    void Compact() {
        auto it = std::remove_if(routines.begin(), routines.end(), [&](auto& s) {
            if (s->dead && !s->running) {
                byId.erase(s->id);
                return true;
            }
            return false;
        });
        routines.erase(it, routines.end());
    }
};

Engine::Engine(EngineOptions o) : options(std::move(o)), impl(std::make_unique<Impl>()) {
    random.Seed(options.seed);
    impl->library = std::make_unique<SceneLibrary>(options.registry, options.scenesDir);
    active = std::make_unique<Scene>("");
    persistent = std::make_unique<Scene>("DontDestroyOnLoad");
}

Engine::~Engine() {
    for (auto& l : impl->loads) {
        if (l->worker.joinable()) {
            l->worker.join();
        }
    }
    TearDownScene(active.get());
    TearDownScene(persistent.get());
    for (auto& s : impl->routines) {
        impl->Kill(s.get());
    }
}

SceneLibrary& Engine::Library() { return *impl->library; }

// Frame -----------------------------------------------------------------------------------

void Engine::RunFrame(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) {
        dt = 0;
    }
    // 1. clock
    time.frameCount++;
    auto scaledStep = static_cast<int64_t>(std::llround(static_cast<double>(dt) * time.timeScale * 1e6));
    auto realStep = static_cast<int64_t>(std::llround(static_cast<double>(dt) * 1e6));
    time.ticks += scaledStep;
    time.unscaledTicks += realStep;
    time.deltaTime = static_cast<float>(static_cast<double>(scaledStep) / 1e6);
    time.unscaledDeltaTime = static_cast<float>(static_cast<double>(realStep) / 1e6);
    time.time = static_cast<float>(static_cast<double>(time.ticks) / 1e6);
    time.unscaledTime = static_cast<float>(static_cast<double>(time.unscaledTicks) / 1e6);
    // 2. scene change
    ApplyPendingScene();
    // 3. start
    StartNewComponents();
    // 4. input
    DispatchInput();
    // 5. frame steps
    StepComponents();
    // 6. routines
    ResumeRoutines(false);
    // 7. late phases
    LatePhasesStep();
    // 8. draw
    DrawFrame();
    // 9. end of frame
    ResumeRoutines(true);
    // 10. destruction
    DestroyPending();
}

void Engine::CollectActive(std::vector<Component*>& out) const {
    std::function<void(Object*)> walk = [&](Object* o) {
        if (!o->ActiveInHierarchy() || o->IsDestroyed()) {
            return;
        }
        for (auto& c : o->Components()) {
            out.push_back(c.get());
        }
        for (int i = 0; i < o->ChildCount(); ++i) {
            walk(o->Child(i));
        }
    };
    for (auto& r : active->roots) {
        walk(r.get());
    }
    for (auto& r : persistent->roots) {
        walk(r.get());
    }
}

void Engine::ForEachActiveComponent(const std::function<void(Component*)>& fn) const {
    std::vector<Component*> all;
    CollectActive(all);
    for (Component* c : all) {
        if (!c->destroyed) {
            fn(c);
        }
    }
}

void Engine::StartNewComponents() {
    std::vector<Component*> all;
    CollectActive(all);
    for (Component* c : all) {
        if (!c->started && c->IsActiveAndEnabled()) {
            c->started = true;
            c->Start();
        }
    }
}

void Engine::DispatchInput() {
    std::vector<PlatformEvent> events;
    events.swap(pendingEvents);
    input.BeginFrame(events);
    if (dispatcher && !events.empty()) {
        dispatcher->Dispatch(events);
    }
    for (auto& e : events) {
        if (e.type == PlatformEvent::Type::Pause) {
            ApplicationPause(true);
        } else if (e.type == PlatformEvent::Type::Resume) {
            ApplicationPause(false);
        } else if (e.type == PlatformEvent::Type::Quit) {
            Quit();
        }
    }
}

void Engine::StepComponents() {
    std::vector<Component*> all;
    CollectActive(all);
    for (Component* c : all) {
        if (c->started && c->IsActiveAndEnabled()) {
            c->Update();
        }
    }
}

void Engine::LatePhasesStep() {
    std::vector<Component*> all;
    CollectActive(all);
    for (LatePhase phase : {LateAnimation, LateScrollView, LateParticles}) {
        for (Component* c : all) {
            if ((c->LatePhases() & phase) && c->IsActiveAndEnabled()) {
                c->LateStep(phase);
            }
        }
    }
}

void Engine::DrawObject(Object* o, const Affine& parentWorld, Vec2 parentSize, Vec2 parentPivot,
                        DrawContext& ctx) {
    if (!o->ActiveInHierarchy() || o->IsDestroyed()) {
        return;
    }
    Vec2 size = o->RectSizeIn(parentSize);
    Affine world = parentWorld * o->LocalTransform(parentSize, parentPivot);
    Affine box = world * Affine::Translate(o->rect.pivot * size * -1.0f);
    size_t layersBefore = ctx.layerStack.size();
    float alphaBefore = ctx.alpha;
    auto setSelf = [&] {
        ctx.object = o;
        ctx.world = world;
        ctx.box = box;
        ctx.size = size;
    };
    setSelf();
    for (auto& c : o->Components()) {
        if (c->Draws() && c->enabled && !c->destroyed) {
            c->Draw(ctx);
            setSelf();
        }
    }
    for (int i = 0; i < o->ChildCount(); ++i) {
        DrawObject(o->Child(i), world, size, o->rect.pivot, ctx);
    }
    setSelf();
    for (auto it = o->Components().rbegin(); it != o->Components().rend(); ++it) {
        Component* c = it->get();
        if (c->Draws() && c->enabled && !c->destroyed) {
            c->DrawAfterChildren(ctx);
            setSelf();
        }
    }
    while (ctx.layerStack.size() > layersBefore) {
        ctx.PopLayer();
    }
    ctx.alpha = alphaBefore;
}

void Engine::DrawFrame() {
    drawContext.Reset();
    drawContext.hitOnly = false;
    for (auto* scene : {active.get(), persistent.get()}) {
        for (size_t i = 0; i < scene->roots.size(); ++i) {
            DrawObject(scene->roots[i].get(), Affine{}, {ReferenceWidth, ReferenceHeight}, {0, 0},
                       drawContext);
        }
    }
    Color clear = frame.clearColor;
    frame.Clear();
    drawContext.Flatten(frame);
    frame.clearColor = clear;
}

std::vector<HitTarget> Engine::HitTargets() {
    DrawContext ctx;
    ctx.Reset();
    ctx.hitOnly = true;
    for (auto* scene : {active.get(), persistent.get()}) {
        for (size_t i = 0; i < scene->roots.size(); ++i) {
            DrawObject(scene->roots[i].get(), Affine{}, {ReferenceWidth, ReferenceHeight}, {0, 0},
                       ctx);
        }
    }
    return ctx.HitsTopFirst();
}

// Objects ---------------------------------------------------------------------------------

Object* Engine::CreateObject(std::string name, Object* parent) {
    std::unique_ptr<Object> o(new Object(*this, std::move(name)));
    Object* raw = o.get();
    raw->live = true;
    if (parent) {
        raw->parent = parent;
        raw->scene = parent->scene;
        raw->activeInHierarchy = parent->activeInHierarchy;
        parent->children.push_back(std::move(o));
    } else {
        raw->scene = active.get();
        active->roots.push_back(std::move(o));
    }
    return raw;
}

Object* Engine::Instantiate(const ObjectDesc* desc, Object* parent) {
    if (!desc) {
        Log("Instantiate: no template given");
        return nullptr;
    }
    std::string error;
    Object* o = impl->library->Instantiate(*this, *desc, parent, error);
    if (!o) {
        Log(error);
    }
    return o;
}

Object* Engine::Instantiate(const Object* original, Object* parent) {
    if (!original || !original->Source()) {
        Log("Instantiate: the original was not built from a scene or template file");
        return nullptr;
    }
    return Instantiate(original->Source(), parent);
}

void Engine::Destroy(Object* o) {
    if (!o || o->destroyed) {
        return;
    }
    // Deactivate first so hooks fire and routines end now; free at the end of the frame.
    bool parentActive = o->parent ? o->parent->activeInHierarchy : true;
    o->destroyed = true;
    o->UpdateActiveInHierarchy(parentActive, o->live);
    impl->destroyObjects.push_back(o);
}

void Engine::Destroy(Component* c) {
    if (!c || c->destroyed) {
        return;
    }
    if (c->enabledFired) {
        c->enabledFired = false;
        c->OnDisable();
    }
    StopAllRoutines(c);
    c->destroyed = true;
    impl->destroyComponents.push_back(c);
}

void Engine::DestroyNow(Object* o) {
    // Children first, like their own destruction would be.
    for (auto& ch : o->children) {
        DestroyNow(ch.get());
    }
    for (auto& c : o->components) {
        if (c->enabledFired) {
            c->enabledFired = false;
            c->OnDisable();
        }
        StopAllRoutines(c.get());
        if (c->awakened) {
            c->OnDestroy();
        }
        c->destroyed = true;
    }
    o->destroyed = true;
}

void Engine::DestroyPending() {
    auto comps = std::move(impl->destroyComponents);
    impl->destroyComponents.clear();
    for (Component* c : comps) {
        Object* o = c->object;
        if (c->awakened) {
            c->OnDestroy();
        }
        auto& list = o->components;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](auto& p) { return p.get() == c; }),
                   list.end());
    }
    auto objs = std::move(impl->destroyObjects);
    impl->destroyObjects.clear();
    // An object may have been queued along with one of its ancestors: free outermost only.
    for (Object* o : objs) {
        bool ancestorQueued = false;
        for (Object* other : objs) {
            if (other != o && o->IsDescendantOf(other)) {
                ancestorQueued = true;
            }
        }
        if (ancestorQueued) {
            continue;
        }
        DestroyNow(o);
        auto self = o->Detach();
        self.reset();
    }
    impl->Compact();
}

void Engine::DontDestroyOnLoad(Object* o) {
    if (!o) {
        return;
    }
    while (o->parent) {
        o = o->parent; // like the original engines: the whole root goes
    }
    if (o->scene == persistent.get()) {
        return;
    }
    auto self = o->Detach();
    o->SetSceneRecursive(persistent.get());
    persistent->roots.push_back(std::move(self));
}

Object* Engine::Find(std::string_view path) const {
    if (path.empty()) {
        return nullptr;
    }
    bool anchored = path.front() == '/';
    if (anchored) {
        path.remove_prefix(1);
    }
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Walks active objects only.
    auto descend = [](Object* from, std::string_view p) -> Object* {
        Object* at = from;
        size_t pos = 0;
        while (at && pos < p.size()) {
            size_t s = p.find('/', pos);
            std::string_view part = p.substr(pos, s == std::string_view::npos ? p.size() - pos : s - pos);
            Object* next = nullptr;
            for (int i = 0; i < at->ChildCount(); ++i) {
                Object* c = at->Child(i);
                if (c->ActiveInHierarchy() && !c->IsDestroyed() && c->Name() == part) {
                    next = c;
                    break;
                }
            }
            at = next;
            if (s == std::string_view::npos) {
                break;
            }
            pos = s + 1;
        }
        return at;
    };
    Object* found = nullptr;
    std::function<void(Object*)> walk = [&](Object* o) {
        if (found || !o->ActiveInHierarchy() || o->IsDestroyed()) {
            return;
        }
        if (o->Name() == first) {
            if (Object* hit = rest.empty() ? o : descend(o, rest)) {
                found = hit;
                return;
            }
        }
        if (anchored) {
            return;
        }
        for (int i = 0; i < o->ChildCount() && !found; ++i) {
            walk(o->Child(i));
        }
    };
    for (auto* scene : {active.get(), persistent.get()}) {
        for (auto& r : scene->roots) {
            walk(r.get());
            if (found) {
                return found;
            }
        }
    }
    return nullptr;
}

// Life cycle ------------------------------------------------------------------------------

void Engine::OnComponentAdded(Component* c) {
    Object* o = c->object;
    if (!o->ActiveInHierarchy()) {
        return;
    }
    if (!c->awakened) {
        c->awakened = true;
        c->Awake();
    }
    if (c->enabled && !c->enabledFired && !c->destroyed && o->ActiveInHierarchy()) {
        c->enabledFired = true;
        c->OnEnable();
    }
}

void Engine::ObjectActivated(Object* o) {
    for (size_t i = 0; i < o->components.size(); ++i) {
        Component* c = o->components[i].get();
        if (c->destroyed) {
            continue;
        }
        if (!c->awakened) {
            c->awakened = true;
            c->Awake();
        }
        if (!o->activeInHierarchy) {
            return; // Awake turned it off again
        }
        if (c->enabled && !c->enabledFired) {
            c->enabledFired = true;
            c->OnEnable();
        }
    }
}

void Engine::ObjectDeactivated(Object* o) {
    for (size_t i = 0; i < o->components.size(); ++i) {
        Component* c = o->components[i].get();
        if (c->enabledFired) {
            c->enabledFired = false;
            c->OnDisable();
        }
        StopAllRoutines(c);
    }
}

void Engine::ApplicationPause(bool p) {
    if (p == paused) {
        return;
    }
    paused = p;
    ForEachActiveComponent([&](Component* c) { c->OnApplicationPause(p); });
}

void Engine::Quit() {
    if (quitRequested) {
        return;
    }
    quitRequested = true;
    ForEachActiveComponent([&](Component* c) { c->OnApplicationQuit(); });
}

// Scenes ----------------------------------------------------------------------------------

void Engine::TearDownScene(Scene* s) {
    for (auto& r : s->roots) {
        DestroyNow(r.get());
    }
    s->roots.clear();
    impl->Compact();
}

bool Engine::LoadScene(const std::string& name) {
    std::string error;
    auto desc = impl->library->LoadScene(name, error);
    if (!desc) {
        Log("Can't load scene: " + error);
        lastLoadFailed = true;
        return false;
    }
    lastLoadFailed = false;
    impl->pendingScene = std::move(desc);
    return true;
}

std::shared_ptr<SceneLoadOperation> Engine::LoadSceneAsync(const std::string& name) {
    auto load = std::make_unique<AsyncLoad>();
    load->op = std::make_shared<SceneLoadOperation>();
    load->op->sceneName = name;
    AsyncLoad* raw = load.get();
    SceneLibrary* lib = impl->library.get();
#ifdef __EMSCRIPTEN__
    constexpr bool threads = false; // no worker threads in the browser build
#else
    const bool threads = options.backgroundThreads;
#endif
    if (!threads) {
        // Parse now; the rest (progress, held activation, the build) goes as usual.
        raw->desc = lib->LoadScene(name, raw->error);
        raw->finished = true;
    } else {
        raw->worker = std::thread([raw, lib, name] {
            raw->desc = lib->LoadScene(name, raw->error);
            raw->finished.store(true, std::memory_order_release);
        });
    }
    auto op = load->op;
    impl->loads.push_back(std::move(load));
    return op;
}

void Engine::SetScene(std::shared_ptr<const SceneDesc> desc) {
    if (desc) {
        SwitchTo(*desc);
    }
}

bool Engine::SwitchTo(const SceneDesc& desc) {
    // Build and resolve first, so that a broken file leaves the running scene alone.
    auto next = std::make_unique<Scene>(desc.name);
    SceneLibrary::Prepared prepared;
    std::string error;
    if (!impl->library->Prepare(*this, desc, *next, prepared, error)) {
        Log("Can't load scene: " + error);
        lastLoadFailed = true;
        return false;
    }
    lastLoadFailed = false;
    TearDownScene(active.get());
    active = std::move(next);
    impl->activeName = desc.name;
    Trace("scene " + desc.name);
    impl->library->Commit(*this, *active, prepared);
    return true;
}

void Engine::ApplyPendingScene() {
    std::shared_ptr<const SceneDesc> next = std::move(impl->pendingScene);
    impl->pendingScene.reset();
    SceneLoadOperation* activating = nullptr;
    for (auto& l : impl->loads) {
        if (!l->finished.load(std::memory_order_acquire) || l->op->isDone || l->op->failed) {
            if (!l->finished.load(std::memory_order_acquire)) {
                l->op->progress = std::max(l->op->progress, 0.1f);
            }
            continue;
        }
        if (l->worker.joinable()) {
            l->worker.join();
        }
        if (!l->desc) {
            l->op->failed = true;
            l->op->error = l->error;
            l->op->isDone = true;
            Log("Can't load scene: " + l->error);
            continue;
        }
        l->op->progress = 0.9f;
        if (l->op->allowSceneActivation && !activating) {
            next = l->desc;
            activating = l->op.get();
        }
    }
    bool switched = next && SwitchTo(*next);
    if (activating) {
        activating->isDone = true;
        if (switched) {
            activating->progress = 1;
        } else {
            activating->failed = true;
            activating->error = "scene '" + activating->sceneName + "' did not build";
        }
    }
    impl->loads.erase(std::remove_if(impl->loads.begin(), impl->loads.end(),
                                     [](auto& l) { return l->op->isDone; }),
                      impl->loads.end());
}

const std::string& Engine::ActiveSceneName() const { return impl->activeName; }

// Routines --------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine, std::string name) {
    if (!routine.Valid()) {
        return {};
    }
    if (!owner || !owner->object || !owner->object->ActiveInHierarchy() || owner->destroyed) {
        Log("Coroutine '" + name + "' couldn't be started because its object is inactive");
        return {};
    }
    auto s = std::make_unique<RoutineState>();
    s->id = ++impl->lastRoutineId;
    s->owner = owner;
    s->name = std::move(name);
    s->handle = routine.Release();
    s->handle.promise().state = s.get();
    RoutineState* raw = s.get();
    impl->byId[raw->id] = raw;
    impl->routines.push_back(std::move(s));
    RoutineHandle h{raw->id};
    // Runs at once up to its first wait.
    raw->running = true;
    raw->handle.resume();
    raw->running = false;
    if (raw->handle.done() || raw->dead) {
        raw->dead = true;
        raw->handle.destroy();
        raw->handle = {};
    }
    return h;
}

void Engine::ScheduleWait(RoutineState* s, const WaitRequest& w) {
    s->wait = w;
    s->beginFrame = time.frameCount;
    switch (w.kind) {
    case WaitKind::Scaled:
        s->until = time.ticks + static_cast<int64_t>(std::llround(static_cast<double>(w.seconds) * 1e6));
        break;
    case WaitKind::Realtime:
        s->until = time.unscaledTicks +
                   static_cast<int64_t>(std::llround(static_cast<double>(w.seconds) * 1e6));
        break;
    case WaitKind::EndOfFrame:
        // Asked during this frame's end-of-frame phase: the next frame's.
        s->targetFrame = time.frameCount + (impl->phase == Phase::EndOfFrame ? 1 : 0);
        break;
    default:
        break;
    }
}

void Engine::ResumeRoutines(bool endOfFrame) {
    impl->phase = endOfFrame ? Phase::EndOfFrame : Phase::Routines;
    size_t count = impl->routines.size();
    for (size_t i = 0; i < count && i < impl->routines.size(); ++i) {
        RoutineState* s = impl->routines[i].get();
        if (s->dead || s->running) {
            continue;
        }
        bool due = false;
        bool later = time.frameCount > s->beginFrame;
        switch (s->wait.kind) {
        case WaitKind::Scaled:
            due = !endOfFrame && later && time.ticks >= s->until;
            break;
        case WaitKind::Realtime:
            due = !endOfFrame && later && time.unscaledTicks >= s->until;
            break;
        case WaitKind::NextFrame:
            due = !endOfFrame && later;
            break;
        case WaitKind::EndOfFrame:
            due = endOfFrame && time.frameCount >= s->targetFrame;
            break;
        case WaitKind::Load:
            due = !endOfFrame && (!s->wait.load || s->wait.load->isDone);
            break;
        case WaitKind::Routine:
            due = !endOfFrame && !IsRunning(RoutineHandle{s->wait.routineId});
            break;
        case WaitKind::None:
            break;
        }
        if (!due) {
            continue;
        }
        s->wait = {};
        s->running = true;
        s->handle.resume();
        s->running = false;
        if (s->handle.done() || s->dead) {
            s->dead = true;
            s->handle.destroy();
            s->handle = {};
        }
    }
    impl->phase = Phase::Idle;
    impl->Compact();
}

void Engine::StopRoutines(Component* owner, std::string_view name) {
    for (auto& s : impl->routines) {
        if (s->owner == owner && s->name == name) {
            impl->Kill(s.get());
        }
    }
}

void Engine::StopRoutine(RoutineHandle h) {
    auto it = impl->byId.find(h.id);
    if (it != impl->byId.end()) {
        impl->Kill(it->second);
    }
}

void Engine::StopAllRoutines(Component* owner) {
    for (auto& s : impl->routines) {
        if (s->owner == owner) {
            impl->Kill(s.get());
        }
    }
}

bool Engine::IsRunning(RoutineHandle h) const {
    auto it = impl->byId.find(h.id);
    return it != impl->byId.end() && !it->second->dead;
}

size_t Engine::RoutineCount() const {
    size_t n = 0;
    for (auto& s : impl->routines) {
        n += s->dead ? 0 : 1;
    }
    return n;
}

} // namespace engine
