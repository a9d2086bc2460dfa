#pragma once
// Animator: plays the states of an animation controller on its object and the objects below.
//
// Scene file fields:
//   {"type": "Animator",
//    "controller": { ...controller... },    written inline, or
//    "controllerFile": "Door",               shared: <scenesDir>/animations/Door.json holds
//                                            the controller object itself
//    "unscaledTime": false,                  true: ignores the time scale (pause menus)
//    "keepStateOnDisable": false}            true: state, time and flags survive a disable
// Operations for buttons and events: "Play" (state name; restarts it), "SetBoolTrue" and
// "SetBoolFalse" (flag name).
//
// Controller format (JSON; every object is closed, an unknown key is an error):
//   {"defaultState": "Idle",                 optional; the first state when left out
//    "parameters": {"IsOpen": false},        boolean flags with their starting values
//    "states": {
//        "Idle": {},                         a state that animates nothing
//        "Open": {"clip": "OpenClip"},       a clip from "clips" by name
//        "Hit":  {"clip": { ...clip... },    or a clip written in place
//                 "speed": 1}},              optional playback rate
//    "clips": {
//        "OpenClip": {
//            "length": 0.5,                  seconds; optional, the last key or event time
//            "loop": false,                  false: holds the last frame
//            "tracks": [
//                {"path": "Panel", "property": "scale",
//                 "keys": [[0, [0.5, 0.5]], [0.5, [1, 1]]]},
//                {"path": "", "property": "alpha", "component": "Image",
//                 "keys": [[0, 0], [0.3, 1]]},
//                {"path": "Icon", "property": "active", "keys": [[0, false], [0.2, true]]}],
//            "events": [{"time": 0.5, "op": "OnOpened", "arg": 1}]}},
//    "transitions": [
//        {"from": "Idle", "to": "Open", "when": {"IsOpen": true}, "duration": 0},
//        {"from": "Open", "to": "Idle", "when": {"IsOpen": false}},
//        {"from": "Hit", "to": "Idle", "exitTime": 1.0},
//        {"from": "any", "to": "Hit", "when": {"IsHit": true}}]}
//
// Tracks: "path" is a slash path below the animator's object ("" or "." is the object
// itself; inactive objects are found too). Keys are [time, value] in time order; numbers are
// interpolated linearly, booleans step. Properties:
//   position [x, y] (anchored), position.x, position.y, rotation (z degrees), scale [x, y]
//   (or one number), scale.x, scale.y, size [w, h] (size delta), size.x, size.y,
//   active (true/false);
//   anything else is a float property set through Component::SetProperty on the component of
//   type "component" (a registry type name), or on the first component that takes it:
//   "alpha", "color.a", "fillAmount", ... and "color" as [r, g, b], [r, g, b, a] or "#rrggbb[aa]".
// Events: at "time" seconds into the clip, "op" is called with "arg" (number, string, boolean;
//   optional) on the animator's object, on the first component that has the operation (or on
//   the one of type "component"). Each event fires once per pass, also when one step jumps
//   over it; a step that spans many loops fires at most MaxLoopsPerStep passes.
// Transitions: checked every frame, those "from": "any" first, then the current state's, each
//   in file order; the first whose flags all match ("when") and whose exit time (normalized
//   time of the state being left) is reached wins. A transition needs at least one of the
//   two. "any" never re-enters the state already playing. "duration" is accepted; transitions
//   are instant.
//
// Each frame, in the animation phase: transitions, then time moves on (events fire), the
// pose is written, then transitions again (so exit times and flags set by events take effect
// in the same frame; the state entered then shows its first pose).
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_controller.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine {

class Animator : public Component {
    FLINCH_COMPONENT(Animator, Component)
  public:
    static constexpr int MaxLoopsPerStep = 64;

    bool unscaledTime = false;
    bool keepStateOnDisable = false;

    // Replaces the controller; flags go back to their defaults and the default state starts
    // (at once when active, otherwise on enable).
    void SetController(std::shared_ptr<const AnimController> controller);
    const AnimController* Controller() const { return controller.get(); }

    // Plays `state` from its beginning on the first layer, even when it is already playing.
    void Play(const std::string& state);
    void Play(const char* state); // the same for a name written in the code: no string made
    // layer -1 is the default layer (the only one); normalizedTime -infinity means "from the
    // start, unless that state is already playing", any other value jumps to that time.
    void Play(const std::string& state, int layer, float normalizedTime);

    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetBoolTrue(const std::string& name) { SetBool(name, true); }
    void SetBoolFalse(const std::string& name) { SetBool(name, false); }

    bool HasState(const std::string& state) const;
    const std::string& CurrentStateName() const; // empty when nothing plays
    bool IsInState(const std::string& state) const;
    // Time in the current state over its clip's length; grows past 1 (a loop's whole part
    // counts its passes). A clip of length 0 reads 1 once it has been stepped.
    float NormalizedTime() const;
    // Every state entered, in order: the default state at start, Play calls, transitions
    // (kept while the engine keeps animator history: EngineOptions::animatorHistory).
    const std::vector<std::string>& PlayedStates() const;

    // Fires when it becomes active and enabled: starts the default state unless it keeps one.
    void OnEnable() override;
    // Fires when it stops being active and enabled: forgets the state and flags unless
    // keepStateOnDisable is set.
    void OnDisable() override;
    uint32_t LatePhases() const override { return LateAnimation; }
    // Fires in the animation phase of every frame.
    void LateStep(LatePhase phase) override;

  private:
    struct Binding {
        Ref<Object> target;
        const TypeInfo* type = nullptr;
    };

    void PlayFromStart(std::string_view state);
    void Enter(int state, double time);
    void Step(float dt);
    bool TryTransition();
    void FireEvents(const AnimClip& clip, double from, double to, bool inclusive);
    void ApplyPose();
    void Bind();
    double ClipTime() const;
    void WarnOnce(const void* what, const std::string& line);

    std::shared_ptr<const AnimController> controller;
    std::vector<bool> flags;
    int current = -1;
    double time = 0;    // seconds into the current state, scaled by its speed
    bool fresh = false; // nothing stepped since entering: events at the start time are due
    bool stepped = false;
    uint64_t generation = 0; // changes with every entered or dropped state
    bool enabledNow = false; // between OnEnable and OnDisable
    bool warnedNoController = false;
    std::vector<Binding> bindings; // one per track of the current clip
    std::set<const void*> warned;
    // The history: states entered since it was last read are kept as indices into the
    // controller, and only written out as names when someone reads them, so that entering a
    // state costs no text.
    void WriteOutPlayed() const;
    mutable std::vector<int> playedSinceRead;
    mutable std::vector<std::string> played;
};

} // namespace engine
