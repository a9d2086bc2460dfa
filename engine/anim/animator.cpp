/*
 * Plays one state of a shared controller at a time and writes its clip's tracks onto the target
 * objects. Enter is the way into a state: it resets the clock, raises `generation` and has Bind
 * look up the track targets. Once per frame LateStep runs Step, which tries transitions, moves
 * time, fires the events crossed and writes the pose. Events and enable hooks can call back into
 * Play or disable the animator in the middle of a step, so Step compares `generation` with a saved
 * copy and checks `enabledNow` before it goes on.
 */
#include "engine/anim/animator.hpp"

#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/event.hpp"
#include "engine/scene/registry.hpp"

namespace engine {

void Animator::SetController(std::shared_ptr<const AnimController> c) {
    WriteOutPlayed(); // by the names of the controller they were played on
    controller = std::move(c);
    flags = controller ? controller->parameterDefaults : std::vector<bool>{};
    // While this is -1, a disabled animator has nothing to step, and OnEnable knows it must enter
    // the default state.
    current = -1;
    time = 0;
    fresh = false;
    stepped = false;
    // Tells a step already under way, whose event may have called this, that its clip is no longer
    // the current one.
    ++generation;
    bindings.clear();
    // The keys are addresses of tracks and events in the old controller. A new controller could
    // reuse those addresses, and its warnings would then be swallowed.
    warned.clear();
    if (controller && enabledNow) {
        Enter(controller->defaultState, 0);
    }
}

void Animator::Play(const std::string& state) {
    PlayFromStart(state);
}

void Animator::Play(const char* state) {
    PlayFromStart(state ? state : "");
}

void Animator::PlayFromStart(std::string_view state) {
    // A missing controller takes the same path as an unknown name: it is logged and the current
    // state plays on.
    int s = controller ? controller->FindState(state) : -1;
    if (s < 0) {
        Log("Animator at '" + GetObject()->Path() + "' has no state '" + std::string(state) + "'");
        return;
    }
    Enter(s, 0);
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
    if (layer != -1 && layer != 0) {
        Log("Animator at '" + GetObject()->Path() + "' has no layer " + std::to_string(layer) +
            " (it has one: 0, or -1 for the default)");
        return;
    }
    int s = controller ? controller->FindState(state) : -1;
    if (s < 0) {
        Log("Animator at '" + GetObject()->Path() + "' has no state '" + state + "'");
        return;
    }
    if (std::isinf(normalizedTime) && normalizedTime < 0) {
        if (s != current) {
            Enter(s, 0);
        }
        return;
    }
    // NaN or +infinity would get into `time` and spoil every later wrap, clamp and event window.
    if (!std::isfinite(normalizedTime)) {
        Log("Animator at '" + GetObject()->Path() + "': Play('" + state +
            "') needs a finite normalized time, or -infinity for the start");
        return;
    }
    const AnimClip* clip = controller->ClipOf(s);
    double length = clip ? clip->length : 0;
    // Normalized time becomes seconds: 0.5 in a 2 second clip starts at 1. It is not clamped, so
    // 1.5 starts at 3, which a looping clip shows as 1. Without a clip the length is 0 and so is
    // the start.
    Enter(s, static_cast<double>(normalizedTime) * length);
}

void Animator::SetBool(const std::string& name, bool value) {
    int p = controller ? controller->FindParameter(name) : -1;
    if (p < 0) {
        Log("Animator at '" + GetObject()->Path() + "' has no parameter '" + name + "'");
        return;
    }
    // This only stores the flag. The next TryTransition reads it, so several flags set in one
    // frame are judged together.
    flags[static_cast<size_t>(p)] = value;
}

bool Animator::GetBool(const std::string& name) const {
    int p = controller ? controller->FindParameter(name) : -1;
    if (p < 0) {
        Log("Animator at '" + GetObject()->Path() + "' has no parameter '" + name + "'");
        return false;
    }
    return flags[static_cast<size_t>(p)];
}

// The reference is to the live list, which grows when later entries are written out.
const std::vector<std::string>& Animator::PlayedStates() const {
    WriteOutPlayed();
    return played;
}

// Appends to `played`, so names from earlier controllers stay in front. It must run before
// `controller` changes, because the indices only have meaning there.
void Animator::WriteOutPlayed() const {
    if (controller) {
        for (int s : playedSinceRead) {
            played.push_back(controller->states[static_cast<size_t>(s)].name);
        }
    }
    playedSinceRead.clear();
}

bool Animator::HasState(const std::string& state) const {
    return controller && controller->FindState(state) >= 0;
}

const std::string& Animator::CurrentStateName() const {
    static const std::string none;
    if (!controller || current < 0) {
        return none;
    }
    return controller->states[static_cast<size_t>(current)].name;
}

bool Animator::IsInState(const std::string& state) const {
    return current >= 0 && CurrentStateName() == state;
}

float Animator::NormalizedTime() const {
    if (!controller || current < 0) {
        return 0;
    }
    const AnimClip* clip = controller->ClipOf(current);
    // With no length to divide by, the value jumps from 0 to 1 at the first step. An exit time of
    // 1 on a state without a clip therefore passes at the end of that step, not on entry.
    if (!clip || clip->length <= 0) {
        return stepped ? 1.0f : 0.0f;
    }
    return static_cast<float>(time / clip->length);
}

void Animator::OnEnable() {
    enabledNow = true;
    if (!controller) {
        if (!warnedNoController) {
            warnedNoController = true;
            Log("Animator at '" + GetObject()->Path() +
                "' has no controller; give it a \"controller\" or a \"controllerFile\"");
        }
        return;
    }
    // A state kept through the disable, or one chosen by Play while disabled, is left running.
    if (current < 0) {
        Enter(controller->defaultState, 0);
    }
}

void Animator::OnDisable() {
    enabledNow = false;
    // `generation` stays the same on this path, so a step under way notices the disable only
    // through `enabledNow`. That is why both are checked there.
    if (keepStateOnDisable) {
        return;
    }
    // Like a freshly loaded object: the next enable starts over from the default state.
    current = -1;
    time = 0;
    fresh = false;
    stepped = false;
    ++generation;
    bindings.clear();
    if (controller) {
        flags = controller->parameterDefaults;
    }
}

void Animator::LateStep(LatePhase phase) {
    if (phase != LateAnimation) {
        return;
    }
    const Time& t = GetEngine().GetTime();
    Step(unscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

// The caller must pass a valid index and have a controller set. Bind comes last because it reads
// `current`.
void Animator::Enter(int state, double startTime) {
    current = state;
    time = startTime;
    fresh = true;
    stepped = false;
    // Raised even when the same state is entered again, so a restart during a step is noticed
    // where comparing `current` would miss it.
    ++generation;
    const std::string& name = controller->states[static_cast<size_t>(state)].name;
    if (GetEngine().KeepsAnimatorHistory()) {
        // Clearing a vector keeps its capacity, so this reservation is made once and later entries
        // rarely allocate.
        if (playedSinceRead.capacity() == 0) {
            playedSinceRead.reserve(32);
        }
        playedSinceRead.push_back(state);
    }
    if (GetEngine().Tracing()) {
        GetEngine().Trace("anim " + GetObject()->Path() + " " + name);
    }
    Bind();
}

// Looks up targets once per entry, so objects added or renamed later are not seen until a state is
// entered again.
void Animator::Bind() {
    bindings.clear();
    const AnimClip* clip = controller->ClipOf(current);
    if (!clip) {
        return;
    }
    Registry* registry = GetEngine().GetRegistry();
    for (const AnimTrack& track : clip->tracks) {
        Binding b;
        Object* target = GetObject()->Find(track.path);
        if (!target) {
            WarnOnce(&track, "Animator at '" + GetObject()->Path() + "' clip '" + clip->name +
                                 "': no object at '" + track.path +
                                 "' below it; fix the track path");
        }
        b.target = target;
        if (!track.component.empty()) {
            const ComponentType* ct = registry ? registry->FindType(track.component) : nullptr;
            b.type = ct ? ct->info : nullptr;
        }
        // Added even when the target is missing, because ApplyPose pairs bindings with tracks by
        // index.
        bindings.push_back(b);
    }
}

// Maps the ever-growing `time` into the clip. In a 2 second clip, 2.5 reads 0.5 when looping and 2
// when not; exactly 2 wraps to 0 in a loop.
double Animator::ClipTime() const {
    const AnimClip* clip = controller->ClipOf(current);
    if (!clip) {
        return 0;
    }
    double length = clip->length;
    if (clip->loop && length > 0) {
        return std::fmod(time, length);
    }
    return time < length ? time : length;
}

void Animator::Step(float dt) {
    if (!controller || current < 0) {
        return;
    }
    // Flags set since the last frame take effect before time moves on.
    TryTransition();

    // Taken after the transition, so the speed and the clip belong to the state just entered.
    const AnimState& state = controller->states[static_cast<size_t>(current)];
    double from = time;
    double to = time + static_cast<double>(dt) * state.speed;
    bool inclusive = fresh;
    // Stored before events fire. If it were written afterwards, it would overwrite the start time
    // of a state that an event plays.
    time = to;
    fresh = false;
    stepped = true;

    uint64_t gen = generation;
    if (const AnimClip* clip = controller->ClipOf(current)) {
        FireEvents(*clip, from, to, inclusive);
    }
    if (current < 0 || !enabledNow) {
        return;
    }
    // The new state does not advance in this step, and its own transitions wait for the next one.
    if (generation != gen) {
        // An event played another state: show its first pose.
        ApplyPose();
        return;
    }
    ApplyPose();
    if (generation != gen || !enabledNow) {
        return;
    }
    // Exit times reached by this step, and flags that events set.
    if (TryTransition()) {
        ApplyPose();
    }
}

bool Animator::TryTransition() {
    float normalized = NormalizedTime();
    // The first pass takes the "any" transitions, the second those of the current state.
    for (bool fromAny : {true, false}) {
        for (const AnimTransition& tr : controller->transitions) {
            if (fromAny ? tr.from != -1 : tr.from != current) {
                continue;
            }
            if (tr.from == -1 && tr.to == current) {
                continue;
            }
            if (tr.hasExitTime && normalized < tr.exitTime) {
                continue;
            }
            // An empty `when` list leaves this true, so the exit time alone decides.
            bool match = true;
            for (const AnimCondition& c : tr.when) {
                match = match && flags[static_cast<size_t>(c.parameter)] == c.value;
            }
            if (match) {
                Enter(tr.to, 0);
                return true;
            }
        }
    }
    return false;
}

void Animator::FireEvents(const AnimClip& clip, double from, double to, bool inclusive) {
    if (clip.events.empty()) {
        return;
    }
    uint64_t gen = generation;
    Registry* registry = GetEngine().GetRegistry();
    Object* self = GetObject();
    // False when the caller should stop: the event changed the state or turned us off.
    auto fire = [&](const AnimEvent& ev) {
        // SetActive with no component named needs no component that has the operation, so it must
        // not cause the warning below.
        bool receiver = ev.op == "SetActive" && ev.component.empty();
        for (auto& c : self->Components()) {
            const ComponentType* ct = registry ? registry->Get(c->GetType()) : nullptr;
            if (!ev.component.empty() && (!ct || ct->name != ev.component)) {
                continue;
            }
            receiver = receiver || (registry && registry->FindOp(c->GetType(), ev.op));
        }
        if (!receiver) {
            WarnOnce(&ev, "Animator at '" + self->Path() + "' clip '" + clip.name + "': event '" +
                              ev.op + "' has no receiver: no component there has that operation");
            // A missing receiver does not hold back the events after it.
            return true;
        }
        CallOperation(self, ev.component, ev.op, ev.arg);
        return generation == gen && enabledNow;
    };
    // The window leaves out its start, so an event on a step boundary fires once: at 0.5 it
    // belongs to the step 0.4 to 0.5, not to 0.5 to 0.6. The first step after entering includes
    // the start, otherwise an event at 0 would be lost.
    auto due = [&](double at) { return (inclusive ? at >= from : at > from) && at <= to; };

    double length = clip.length;
    // A loop of length 0 is handled here too, which keeps it out of the divisions below.
    if (!clip.loop || length <= 0) {
        for (const AnimEvent& ev : clip.events) {
            if (due(ev.time) && !fire(ev)) {
                return;
            }
        }
        return;
    }
    // One pass per loop crossed, oldest first.
    double first = std::floor(from / length);
    double last = std::floor(to / length);
    // Keeps the latest passes: from loop 0 to loop 100, `first` becomes 37, and 37 to 100 makes
    // 64.
    if (last - first >= MaxLoopsPerStep) {
        first = last - (MaxLoopsPerStep - 1);
    }
    for (double k = first; k <= last; k += 1) {
        for (const AnimEvent& ev : clip.events) {
            // Event times are shifted into the running time. With a 2 second loop and a step from
            // 1.9 to 4.1, an event at 0 is due at 2 and at 4.
            if (due(ev.time + k * length) && !fire(ev)) {
                return;
            }
        }
    }
}

void Animator::ApplyPose() {
    const AnimClip* clip = controller ? controller->ClipOf(current) : nullptr;
    if (!clip) {
        return;
    }
    float t = static_cast<float>(ClipTime());
    uint64_t gen = generation;
    float v[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < clip->tracks.size() && i < bindings.size(); ++i) {
        const AnimTrack& track = clip->tracks[i];
        Object* o = bindings[i].target.Get();
        if (!o) {
            continue;
        }
        track.Sample(t, v);
        switch (track.channel) {
        case AnimChannel::Position:
            o->SetAnchoredPosition({v[0], v[1]});
            break;
        case AnimChannel::PositionX:
            o->localPosition.x = v[0];
            break;
        case AnimChannel::PositionY:
            o->localPosition.y = v[0];
            break;
        case AnimChannel::Rotation:
            o->localRotation.z = v[0];
            break;
        case AnimChannel::Scale:
            o->localScale.x = v[0];
            o->localScale.y = v[1];
            break;
        case AnimChannel::ScaleX:
            o->localScale.x = v[0];
            break;
        case AnimChannel::ScaleY:
            o->localScale.y = v[0];
            break;
        case AnimChannel::Size:
            o->rect.sizeDelta = {v[0], v[1]};
            break;
        case AnimChannel::SizeX:
            o->rect.sizeDelta.x = v[0];
            break;
        case AnimChannel::SizeY:
            o->rect.sizeDelta.y = v[0];
            break;
        case AnimChannel::Active: {
            bool active = v[0] >= 0.5f;
            // Calling SetActive only on a change keeps the hooks from being triggered on every
            // frame.
            if (o->ActiveSelf() != active) {
                o->SetActive(active);
                // Enable hooks below may have played another state, or turned us off.
                if (generation != gen || !enabledNow) {
                    // The remaining tracks belong to the state that was left, and `bindings` may
                    // already be rebuilt for another clip.
                    return;
                }
            }
            break;
        }
        case AnimChannel::Component:
            for (size_t j = 0; j < track.propertyNames.size(); ++j) {
                const std::string& name = track.propertyNames[j];
                bool taken = false;
                if (!track.component.empty()) {
                    Component* c = bindings[i].type ? o->GetComponent(bindings[i].type) : nullptr;
                    taken = c && c->SetProperty(name, v[j]);
                } else {
                    // Each property searches by itself, so two names of one track can end up on
                    // different components.
                    for (auto& c : o->Components()) {
                        if (c->SetProperty(name, v[j])) {
                            taken = true;
                            break;
                        }
                    }
                }
                if (!taken) {
                    std::string holder = track.component.empty() ? "component" : track.component;
                    WarnOnce(&track, "Animator at '" + GetObject()->Path() + "' clip '" +
                                         clip->name + "': '" + o->Path() + "' has no " + holder +
                                         " with an animated property '" + name + "'");
                    // Gives up on the track's remaining properties for this frame; those before it
                    // are already written.
                    break;
                }
            }
            break;
        }
    }
}

// There is one warning per key until SetController clears the set. A track that already warned
// about its path stays silent about its properties.
void Animator::WarnOnce(const void* what, const std::string& line) {
    if (warned.insert(what).second) {
        Log(line);
    }
}

} // namespace engine
