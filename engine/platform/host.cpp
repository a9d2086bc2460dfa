/*
 * Assembles an engine with its registry, settings, mixer and input dispatcher, and steps it one
 * frame at a time. RunFrame and Step share Frame, then queue the releases of that frame's taps;
 * Step also renders the audio the frame is worth. The constructor registers component types before
 * it makes the engine that uses them, and the destructor takes things apart in the opposite order.
 */
#include "engine/platform/host.hpp"
#include "engine/scene/scene_loader.hpp"

#include <utility>

namespace engine {

Host::Host(HostOptions o) : options(std::move(o)) {
    if (options.resetStatics) {
        options.resetStatics();
    }
    ownsSettings = options.settings == nullptr;
    settings = ownsSettings ? &memory : options.settings;
    RegisterEngineComponents(registry);
    if (options.registerComponents) {
        options.registerComponents(registry);
    }
    EngineOptions eo;
    eo.registry = &registry;
    eo.settings = settings;
    eo.mixer = &mixer;
    eo.seed = options.seed;
    eo.scenes = SceneFiles(&registry, options.scenesDir, options.backgroundThreads);
    eo.animatorHistory = options.animatorHistory;
    engine = std::make_unique<Engine>(eo);
    dispatcher = MakeStandardDispatcher(*engine);
    engine->SetInputDispatcher(dispatcher.get());
}

Host::~Host() {
    // The engine holds a bare pointer to the dispatcher, so it lets go before the dispatcher is
    // destroyed. Both are reset here by hand because members would otherwise outlive the body, and
    // with it the resetStatics call below.
    engine->SetInputDispatcher(nullptr);
    dispatcher.reset();
    engine.reset();
    if (options.resetStatics) {
        options.resetStatics();
    }
}

void Host::Frame(float dt) {
    frameTrace.clear();
    // The engine traces only while someone listens: a frame with nobody listening builds no
    // trace lines at all. A host whose caller sets the engine's trace itself leaves both off.
    const bool listen = collectFrameTrace || static_cast<bool>(trace);
    // The engine's trace is touched only when listening starts or stops, which is what leaves a
    // trace set directly by a caller alone.
    if (listen != listening) {
        listening = listen;
        if (listen) {
            engine->trace = [this](float t, std::string_view what) {
                if (collectFrameTrace) {
                    frameTrace.emplace_back(what);
                }
                if (trace) {
                    trace(t, what);
                }
            };
        } else {
            engine->trace = nullptr;
        }
    }
    engine->RunFrame(dt);
}

void Host::QueueReleases() {
    for (const PlatformEvent& e : releaseNextFrame) {
        engine->QueueEvent(e);
    }
    releaseNextFrame.clear();
}

void Host::RunFrame(float dt) {
    Frame(dt);
    QueueReleases();
}

void Host::Step(float dt) {
    Frame(dt);
    // The fraction is carried over: at 48000 Hz a step of 0.0101 s owes 484.8 samples, so 484 are
    // rendered and 0.8 waits for the next step.
    audioOwed += static_cast<double>(dt) * mixer.SampleRate();
    const int samples = static_cast<int>(audioOwed);
    if (samples > 0) {
        mixer.RenderDiscard(samples);
        audioOwed -= samples;
    }
    QueueReleases();
}

void Host::QueueTap(Vec2 point, PointerButton button) {
    using Type = PlatformEvent::Type;
    // Ids cycle through ten fingers, so up to ten primary taps queued for one frame stay distinct.
    int id = FirstFingerId + (nextFinger++ % 10);
    if (button != PointerButton::Primary) {
        id = static_cast<int>(button); // mouse buttons keep their own ids
    }
    engine->QueueEvent(PlatformEvent::Pointer(Type::PointerDown, id, point, button));
    releaseNextFrame.push_back(PlatformEvent::Pointer(Type::PointerUp, id, point, button));
}

bool Host::CentreOf(const std::string& path, Vec2& out) const {
    Object* o = engine->Find(path);
    if (!o) {
        return false;
    }
    out = o->BoxTransform().Apply(o->RectSize() * 0.5f);
    return true;
}

void Host::CollectFrameTrace(bool on) {
    collectFrameTrace = on;
    frameTrace.clear();
}

} // namespace engine
