#include "engine/core/engine.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/core/log.hpp"

namespace engine {

// A started routine is a RoutineSlot: everything the resume loop looks at, due or not, and
// the frame to resume. The slots lie side by side in start order, so a frame that passes over
// thousands of waiting routines reads one small array, and a routine that is due touches only
// its slot and its own frame. The rarely needed rest (the name, the load or routine waited
// for) is a RoutineState beside it.
struct RoutineState {
    std::string name;
    const SceneLoadOperation* load = nullptr; // WaitKind::Load (its awaiter keeps it alive)
    uint64_t routineId = 0;                   // WaitKind::Routine
};

struct RoutineSlot {
    coro::handle<Routine::promise_type> handle;
    uint64_t id = 0;
    Component* owner = nullptr;
    int64_t until = 0;   // Scaled/Realtime: the tick from which it is due
    int beginFrame = 0;  // the frame in which the wait began
    int targetFrame = 0; // EndOfFrame: the frame whose end it waits for
    WaitKind kind = WaitKind::None;
    bool running = false;
    bool dead = false;
};

// Routine frames -----------------------------------------------------------------------------
// A match starts a few routines on every move; their frames are recycled through free lists
// of 64-byte size steps (per thread, so no lock), which after the first moves of a match
// leaves the allocator out of it. Sanitizer builds go straight to the allocator, so that a
// use of a finished routine's frame is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define FLINCH_POOL_ROUTINE_FRAMES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLINCH_POOL_ROUTINE_FRAMES 0
#endif
#endif
#ifndef FLINCH_POOL_ROUTINE_FRAMES
#define FLINCH_POOL_ROUTINE_FRAMES 1
#endif

namespace {

#if FLINCH_POOL_ROUTINE_FRAMES
struct FramePool {
    static constexpr std::size_t Step = 64;
    static constexpr std::size_t Classes = 64; // frames up to 4 KB; bigger ones are not kept
    static constexpr int MaxKeptPerClass = 256;
    struct Block {
        Block* next;
    };
    Block* free[Classes] = {};
    int kept[Classes] = {};
    ~FramePool();
};
thread_local FramePool framePool;
thread_local bool framePoolGone = false; // frames freed after the thread's pool went

FramePool::~FramePool() {
    framePoolGone = true;
    for (Block*& head : free) {
        while (head) {
            Block* next = head->next;
            ::operator delete(head);
            head = next;
        }
    }
}
#endif

} // namespace

void* Routine::promise_type::operator new(std::size_t size) {
#if FLINCH_POOL_ROUTINE_FRAMES
    std::size_t c = (size + FramePool::Step - 1) / FramePool::Step;
    if (c < FramePool::Classes && !framePoolGone) {
        if (FramePool::Block* b = framePool.free[c]) {
            framePool.free[c] = b->next;
            --framePool.kept[c];
            return b;
        }
        return ::operator new(c* FramePool::Step);
    }
#endif
    return ::operator new(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
#if FLINCH_POOL_ROUTINE_FRAMES
    std::size_t c = (size + FramePool::Step - 1) / FramePool::Step;
    if (c < FramePool::Classes && !framePoolGone &&
        framePool.kept[c] < FramePool::MaxKeptPerClass) {
        auto* b = static_cast<FramePool::Block*>(frame);
        b->next = framePool.free[c];
        framePool.free[c] = b;
        ++framePool.kept[c];
        return;
    }
#else
    (void)size;
#endif
    ::operator delete(frame);
}

void WaitAwaiter::await_suspend(coro::handle<Routine::promise_type> h) noexcept {
    h.promise().engine->ScheduleWait(request);
}

enum class Phase { Idle, Routines, EndOfFrame };

namespace {

void CollectFrom(Object* o, std::vector<Component*>& out) {
    if (!o->ActiveInHierarchy() || o->IsDestroyed()) {
        return;
    }
    for (auto& c : o->Components()) {
        out.push_back(c.get());
    }
    for (int i = 0; i < o->ChildCount(); ++i) {
        CollectFrom(o->Child(i), out);
    }
}

} // namespace

struct Engine::Impl {
    // Start order, which is also the order of their ids: look-ups by id are binary searches.
    // routines[i] is the rest of slots[i].
    std::vector<RoutineSlot> slots;
    std::vector<std::unique_ptr<RoutineState>> routines;
    std::vector<std::unique_ptr<RoutineState>> spareRoutines; // ended, ready for reuse
    // The slot of the routine running now (a routine may start another, which runs at once),
    // and how many are running: the slots stay where they are until none is.
    size_t current = static_cast<size_t>(-1);
    int runningDepth = 0;
    // Routines waiting for the end of the frame (at least): when there are none, the
    // end-of-frame pass has nothing to look for.
    size_t endOfFrameWaiting = 0;
    uint64_t lastRoutineId = 0;
    Phase phase = Phase::Idle;
    std::vector<Object*> destroyObjects;
    std::vector<Component*> destroyComponents;
    std::string activeName;
    // Component lists for the frame's phases, kept with their capacity from frame to frame.
    // A hook may walk the scene again (FindAll inside an Update), so each walk in progress
    // borrows its own list.
    std::vector<std::unique_ptr<std::vector<Component*>>> componentLists;
    size_t componentListsInUse = 0;
    // The active components as of tree version `activeVersion`, shared by every walk while
    // the tree stays as it is (and rebuilt only while no walk is reading it).
    std::vector<Component*> activeList;
    uint64_t activeVersion = 0;
    int activeReaders = 0;
    // The components that take part in the late phases, as of tree version lateVersion.
    std::vector<std::pair<Component*, uint32_t>> lateComponents;
    uint64_t lateVersion = 0;
    // The tree version of the last start phase that looked at every component: until the
    // tree changes (or a component is enabled) there is nothing new to start.
    uint64_t startVersion = 0;
    std::vector<PlatformEvent> dispatchingEvents; // this frame's input, while it is handed out

    size_t deadRoutines = 0; // ended but still listed: Compact has work to do
    static constexpr size_t NotFound = static_cast<size_t>(-1);
    void MarkDead(size_t i) {
        if (!slots[i].dead) {
            slots[i].dead = true;
            ++deadRoutines;
        }
    }
    void Kill(size_t i) {
        if (slots[i].dead) {
            return;
        }
        MarkDead(i);
        if (slots[i].kind == WaitKind::EndOfFrame) {
            slots[i].kind = WaitKind::None;
            --endOfFrameWaiting;
        }
        if (!slots[i].running && slots[i].handle) {
            slots[i].handle.destroy();
            slots[i].handle = {};
        }
    }
    void Compact() {
        if (deadRoutines == 0 || runningDepth > 0) {
            return;
        }
        deadRoutines = 0;
        size_t kept = 0;
        for (size_t i = 0; i < routines.size(); ++i) {
            if (slots[i].dead && !slots[i].running) {
                spareRoutines.push_back(std::move(routines[i]));
            } else {
                if (slots[i].dead) {
                    ++deadRoutines; // still running: goes on a later pass
                }
                if (kept != i) {
                    routines[kept] = std::move(routines[i]);
                    slots[kept] = slots[i];
                }
                ++kept;
            }
        }
        routines.resize(kept);
        slots.resize(kept);
    }
    size_t FindRoutine(uint64_t id) const {
        auto it = std::lower_bound(slots.begin(), slots.end(), id,
                                   [](const RoutineSlot& s, uint64_t v) { return s.id < v; });
        if (it == slots.end() || it->id != id) {
            return NotFound;
        }
        return static_cast<size_t>(it - slots.begin());
    }
    std::unique_ptr<RoutineState> NewRoutineState() {
        if (spareRoutines.empty()) {
            return std::make_unique<RoutineState>();
        }
        std::unique_ptr<RoutineState> s = std::move(spareRoutines.back());
        spareRoutines.pop_back();
        s->load = nullptr;
        s->routineId = 0;
        return s;
    }
    // Runs slot i's routine until it waits or ends (an ended one is marked dead and freed).
    void Resume(size_t i) {
        size_t outer = current;
        current = i;
        ++runningDepth;
        slots[i].running = true;
        slots[i].handle.resume();
        --runningDepth;
        current = outer;
        // Other routines may have started meanwhile: index again, no reference is kept.
        RoutineSlot& slot = slots[i];
        slot.running = false;
        if (slot.handle.done() || slot.dead) {
            MarkDead(i);
            slot.handle.destroy();
            slot.handle = {};
        }
    }
};

Engine::Engine(EngineOptions o)
    : options(std::move(o)), scenes(std::move(options.scenes)), impl(std::make_unique<Impl>()) {
    random.Seed(options.seed);
    // Room for a burst of input in one frame, so that a busy frame does not regrow them.
    pendingEvents.reserve(64);
    impl->dispatchingEvents.reserve(64);
    active = std::make_unique<Scene>("");
    persistent = std::make_unique<Scene>("DontDestroyOnLoad");
}

Engine::~Engine() {
    TearDownScene(active.get());
    TearDownScene(persistent.get());
    for (size_t i = 0; i < impl->slots.size(); ++i) {
        impl->Kill(i);
    }
    scenes.reset(); // waits for its background loads
}

// Frame -----------------------------------------------------------------------------------

void Engine::RunFrame(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) {
        dt = 0;
    }
    // 1. clock
    time.frameCount++;
    auto scaledStep =
        static_cast<int64_t>(std::llround(static_cast<double>(dt) * time.timeScale * 1e6));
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
    if (drawing) {
        DrawFrame();
    }
    // 9. end of frame
    ResumeRoutines(true);
    // 10. destruction
    DestroyPending();
}

// A snapshot of the active components, in a list borrowed from the engine for as long as
// the walk over it lasts.
class Engine::ActiveComponents {
  public:
    explicit ActiveComponents(const Engine& engine) : impl(*engine.impl) {
        if (impl.activeVersion != engine.treeVersion && impl.activeReaders == 0) {
            impl.activeList.clear();
            engine.CollectActive(impl.activeList);
            impl.activeVersion = engine.treeVersion;
        }
        if (impl.activeVersion == engine.treeVersion) {
            list = &impl.activeList;
            ++impl.activeReaders;
            return;
        }
        // The tree changed under a walk that is still reading the shared list.
        if (impl.componentListsInUse == impl.componentLists.size()) {
            impl.componentLists.push_back(std::make_unique<std::vector<Component*>>());
        }
        list = impl.componentLists[impl.componentListsInUse++].get();
        list->clear();
        engine.CollectActive(*list);
        own = true;
    }
    ~ActiveComponents() {
        if (own) {
            list->clear();
            --impl.componentListsInUse;
        } else {
            --impl.activeReaders;
        }
    }
    ActiveComponents(const ActiveComponents&) = delete;
    ActiveComponents& operator=(const ActiveComponents&) = delete;
    std::vector<Component*>::const_iterator begin() const { return list->begin(); }
    std::vector<Component*>::const_iterator end() const { return list->end(); }

  private:
    Impl& impl;
    std::vector<Component*>* list;
    bool own = false;
};

void Engine::CollectActive(std::vector<Component*>& out) const {
    for (auto& r : active->roots) {
        CollectFrom(r.get(), out);
    }
    for (auto& r : persistent->roots) {
        CollectFrom(r.get(), out);
    }
}

void Engine::ForEachActiveComponent(const std::function<void(Component*)>& fn) const {
    ActiveComponents all(*this);
    for (Component* c : all) {
        if (!c->destroyed) {
            fn(c);
        }
    }
}

void Engine::StartNewComponents() {
    if (impl->startVersion == treeVersion) {
        return;
    }
    const uint64_t walked = treeVersion;
    ActiveComponents all(*this);
    for (Component* c : all) {
        if (!c->started && c->IsActiveAndEnabled()) {
            c->started = true;
            c->Start();
        }
    }
    impl->startVersion = walked; // what the Start hooks changed is looked at next frame
}

void Engine::DispatchInput() {
    // The two event lists trade places each frame and keep their capacity.
    std::vector<PlatformEvent>& events = impl->dispatchingEvents;
    events.clear();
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
    ActiveComponents all(*this);
    for (Component* c : all) {
        if (c->started && c->IsActiveAndEnabled()) {
            c->Update();
        }
    }
}

void Engine::LatePhasesStep() {
    // One snapshot for the three phases, narrowed to the components that take part (kept
    // while the tree stays as it is).
    auto& late = impl->lateComponents;
    if (impl->lateVersion != treeVersion) {
        ActiveComponents all(*this);
        late.clear();
        for (Component* c : all) {
            if (uint32_t phases = c->LatePhases()) {
                late.push_back({c, phases});
            }
        }
        impl->lateVersion = treeVersion;
    }
    for (LatePhase phase : {LateAnimation, LateScrollView, LateParticles}) {
        for (size_t i = 0; i < late.size(); ++i) {
            auto [c, phases] = late[i];
            if ((phases & phase) && c->IsActiveAndEnabled()) {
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
    // world * Translate(-pivot * size), written out.
    const Vec2 corner = o->rect.pivot * size * -1.0f;
    Affine box{world.a,
               world.b,
               world.c,
               world.d,
               world.a * corner.x + world.c * corner.y + world.e,
               world.b * corner.x + world.d * corner.y + world.f};
    size_t layersBefore = ctx.layerStack.size();
    float alphaBefore = ctx.alpha;
    auto setSelf = [&] {
        ctx.object = o;
        ctx.world = world;
        ctx.box = box;
        ctx.size = size;
    };
    setSelf();
    bool drew = false;
    for (auto& c : o->Components()) {
        if (c->draws && c->enabled && !c->destroyed) {
            drew = true;
            c->Draw(ctx);
            setSelf();
        }
    }
    if (o->visibleChildrenVersion != treeVersion) {
        o->visibleChildren.clear();
        for (auto& ch : o->children) {
            if (ch->ActiveInHierarchy() && !ch->IsDestroyed()) {
                o->visibleChildren.push_back(ch.get());
            }
        }
        o->visibleChildrenVersion = treeVersion;
    }
    for (Object* child : o->visibleChildren) {
        DrawObject(child, world, size, o->rect.pivot, ctx);
    }
    if (drew) {
        setSelf();
        for (auto it = o->Components().rbegin(); it != o->Components().rend(); ++it) {
            Component* c = it->get();
            if (c->draws && c->enabled && !c->destroyed) {
                c->DrawAfterChildren(ctx);
                setSelf();
            }
        }
    }
    while (ctx.layerStack.size() > layersBefore) {
        ctx.PopLayer();
    }
    ctx.alpha = alphaBefore;
}

void Engine::SetDrawing(bool on) {
    drawing = on;
    if (!on) {
        Color clear = frame.clearColor;
        frame.Clear();
        frame.clearColor = clear;
    }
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
    frame.area = screenArea;
    FillScreenEdges(frame);
    frame.fingerprint = Fingerprint(frame);
}

const std::vector<HitTarget>& Engine::HitTargets() {
    DrawContext& ctx = hitContext;
    ctx.Reset();
    ctx.hitOnly = true;
    for (auto* scene : {active.get(), persistent.get()}) {
        for (size_t i = 0; i < scene->roots.size(); ++i) {
            DrawObject(scene->roots[i].get(), Affine{}, {ReferenceWidth, ReferenceHeight}, {0, 0},
                       ctx);
        }
    }
    ctx.HitsTopFirst(hitTargets);
    return hitTargets;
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
    TreeChanged();
    return raw;
}

Object* Engine::Instantiate(const ObjectDesc* desc, Object* parent) {
    if (!desc) {
        Log("Instantiate: no template given");
        return nullptr;
    }
    if (!scenes) {
        Log("Instantiate: this engine has no scene files to copy from");
        return nullptr;
    }
    return scenes->Instantiate(*this, *desc, parent);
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
    TreeChanged();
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
    TreeChanged();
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
    TreeChanged();
}

void Engine::DestroyPending() {
    if (!impl->destroyComponents.empty() || !impl->destroyObjects.empty()) {
        TreeChanged();
    }
    auto comps = std::move(impl->destroyComponents);
    impl->destroyComponents.clear();
    for (Component* c : comps) {
        Object* o = c->object;
        if (c->awakened) {
            c->OnDestroy();
        }
        auto& list = o->components;
        list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; }),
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
    TreeChanged();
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
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Walks active objects only.
    auto descend = [](Object* from, std::string_view p) -> Object* {
        Object* at = from;
        size_t pos = 0;
        while (at && pos < p.size()) {
            size_t s = p.find('/', pos);
            std::string_view part =
                p.substr(pos, s == std::string_view::npos ? p.size() - pos : s - pos);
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
    // Depth first from each root, without a std::function (a look-up must not allocate).
    struct Walk {
        std::string_view first, rest;
        bool anchored;
        Object* (*descend)(Object*, std::string_view);
        Object* operator()(Object* o) const {
            if (!o->ActiveInHierarchy() || o->IsDestroyed()) {
                return nullptr;
            }
            if (o->Name() == first) {
                if (Object* hit = rest.empty() ? o : descend(o, rest)) {
                    return hit;
                }
            }
            if (anchored) {
                return nullptr;
            }
            for (int i = 0; i < o->ChildCount(); ++i) {
                if (Object* hit = (*this)(o->Child(i))) {
                    return hit;
                }
            }
            return nullptr;
        }
    };
    const Walk walk{first, rest, anchored, descend};
    for (auto* scene : {active.get(), persistent.get()}) {
        for (auto& r : scene->roots) {
            if (Object* found = walk(r.get())) {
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
    TreeChanged();
    impl->Compact();
}

bool Engine::LoadScene(const std::string& name) {
    if (!scenes) {
        ReportBuildFault("scene '" + name + "'",
                         "Can't load scene: this engine has no scene files");
        lastLoadFailed = true;
        return false;
    }
    lastLoadFailed = !scenes->Load(*this, name);
    return !lastLoadFailed;
}

std::shared_ptr<SceneLoadOperation> Engine::LoadSceneAsync(const std::string& name) {
    if (!scenes) {
        auto op = std::make_shared<SceneLoadOperation>();
        op->sceneName = name;
        op->failed = op->isDone = true;
        op->error = "this engine has no scene files";
        ReportBuildFault("scene '" + name + "'", "Can't load scene: " + op->error);
        return op;
    }
    return scenes->LoadAsync(*this, name);
}

void Engine::ReportBuildFault(const std::string& subject, const std::string& message) {
    ++buildFaults;
    lastBuildFault = message;
    lastBuildFaultSubject = subject;
    Log(message);
}

bool Engine::SetScene(std::shared_ptr<const SceneDesc> desc) {
    if (!desc) {
        return false;
    }
    if (!scenes) {
        Log("SetScene: this engine has no scene files to build it with");
        lastLoadFailed = true;
        return false;
    }
    lastLoadFailed = !scenes->Switch(*this, *desc);
    return !lastLoadFailed;
}

Scene& Engine::ReplaceActiveScene(std::unique_ptr<Scene> next) {
    TearDownScene(active.get());
    active = std::move(next);
    TreeChanged();
    impl->activeName = active->Name();
    Trace("scene " + active->Name());
    return *active;
}

void Engine::ApplyPendingScene() {
    if (scenes) {
        scenes->ApplyPending(*this);
    }
}

const std::string& Engine::ActiveSceneName() const {
    return impl->activeName;
}

// Routines --------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine, std::string_view name) {
    if (!routine.Valid()) {
        return {};
    }
    if (!owner || !owner->object || !owner->object->ActiveInHierarchy() || owner->destroyed) {
        Log("Coroutine '" + std::string(name) +
            "' couldn't be started because its object is inactive");
        return {};
    }
    std::unique_ptr<RoutineState> s = impl->NewRoutineState();
    s->name.assign(name.data(), name.size()); // a reused state keeps its name's buffer
    RoutineSlot slot;
    slot.handle = routine.Release();
    slot.handle.promise().engine = this;
    slot.id = ++impl->lastRoutineId;
    slot.owner = owner;
    size_t index = impl->slots.size();
    impl->slots.push_back(slot);
    impl->routines.push_back(std::move(s));
    // Runs at once up to its first wait.
    impl->Resume(index);
    return RoutineHandle{slot.id};
}

namespace {

// Seconds to whole microseconds, to the nearest (halves away from zero, as llround does).
int64_t ToTicks(float seconds) {
    double us = static_cast<double>(seconds) * 1e6;
    if (us >= 0 && us < 9e18) {
        return static_cast<int64_t>(us + 0.5);
    }
    return static_cast<int64_t>(std::llround(us));
}

} // namespace

void Engine::ScheduleWait(const WaitRequest& w) {
    if (impl->current == Impl::NotFound) {
        return; // only a running routine waits
    }
    RoutineSlot& slot = impl->slots[impl->current];
    if (w.kind == WaitKind::Load) {
        impl->routines[impl->current]->load = w.load;
    } else if (w.kind == WaitKind::Routine) {
        impl->routines[impl->current]->routineId = w.routineId;
    }
    slot.kind = w.kind;
    slot.beginFrame = time.frameCount;
    switch (w.kind) {
    case WaitKind::Scaled:
        slot.until = time.ticks + ToTicks(w.seconds);
        break;
    case WaitKind::Realtime:
        slot.until = time.unscaledTicks + ToTicks(w.seconds);
        break;
    case WaitKind::EndOfFrame:
        // Asked during this frame's end-of-frame phase: the next frame's.
        slot.targetFrame = time.frameCount + (impl->phase == Phase::EndOfFrame ? 1 : 0);
        ++impl->endOfFrameWaiting;
        break;
    default:
        break;
    }
}

void Engine::ResumeRoutines(bool endOfFrame) {
    if (endOfFrame && impl->endOfFrameWaiting == 0) {
        impl->Compact();
        return;
    }
    impl->phase = endOfFrame ? Phase::EndOfFrame : Phase::Routines;
    size_t count = impl->slots.size();
    for (size_t i = 0; i < count && i < impl->slots.size(); ++i) {
        RoutineSlot& slot = impl->slots[i];
        if (slot.dead || slot.running) {
            continue;
        }
        const WaitKind kind = slot.kind;
        const bool later = time.frameCount > slot.beginFrame;
        bool due = false;
        if (endOfFrame) {
            due = kind == WaitKind::EndOfFrame && time.frameCount >= slot.targetFrame;
        } else if (kind == WaitKind::NextFrame) {
            due = later;
        } else if (kind == WaitKind::Scaled) {
            due = later && time.ticks >= slot.until;
        } else if (kind == WaitKind::Realtime) {
            due = later && time.unscaledTicks >= slot.until;
        } else if (kind == WaitKind::Load) {
            const auto& load = impl->routines[i]->load;
            due = !load || load->isDone;
        } else if (kind == WaitKind::Routine) {
            due = !IsRunning(RoutineHandle{impl->routines[i]->routineId});
        }
        if (!due) {
            continue;
        }
        if (kind == WaitKind::Load) {
            impl->routines[i]->load = nullptr;
        } else if (kind == WaitKind::EndOfFrame) {
            --impl->endOfFrameWaiting;
        }
        slot.kind = WaitKind::None;
        impl->Resume(i);
    }
    impl->phase = Phase::Idle;
    impl->Compact();
}

void Engine::StopRoutines(Component* owner, std::string_view name) {
    for (size_t i = 0; i < impl->slots.size(); ++i) {
        if (impl->slots[i].owner == owner && impl->routines[i]->name == name) {
            impl->Kill(i);
        }
    }
}

void Engine::StopRoutine(RoutineHandle h) {
    size_t i = impl->FindRoutine(h.id);
    if (i != Impl::NotFound) {
        impl->Kill(i);
    }
}

void Engine::StopAllRoutines(Component* owner) {
    for (size_t i = 0; i < impl->slots.size(); ++i) {
        if (impl->slots[i].owner == owner) {
            impl->Kill(i);
        }
    }
}

bool Engine::IsRunning(RoutineHandle h) const {
    size_t i = impl->FindRoutine(h.id);
    return i != Impl::NotFound && !impl->slots[i].dead;
}

size_t Engine::RoutineCount() const {
    size_t n = 0;
    for (const RoutineSlot& s : impl->slots) {
        n += s.dead ? 0 : 1;
    }
    return n;
}

} // namespace engine
