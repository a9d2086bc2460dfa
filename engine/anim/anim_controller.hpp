#pragma once
// An animation controller as read from JSON (the format is described at the top of
// engine/anim/animator.hpp). Immutable once parsed, so any number of animators can share one.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/scene/json.hpp"

namespace engine {

class Registry;

// What a track writes. Transform channels go to the target object itself; everything else
// goes through Component::SetProperty.
enum class AnimChannel {
    Position, // anchored x, y
    PositionX,
    PositionY,
    Rotation, // z, degrees
    Scale,    // x, y
    ScaleX,
    ScaleY,
    Size, // rect size delta w, h
    SizeX,
    SizeY,
    Active,    // the object's own active flag (stepped)
    Component, // float properties named in `propertyNames`
};

struct AnimTrack {
    std::string path;      // below the animator's object; "" is the object itself
    std::string property;  // as written in the file
    std::string component; // registry type name; empty: the first component that takes it
    AnimChannel channel = AnimChannel::Component;
    std::vector<std::string> propertyNames; // one per value, for AnimChannel::Component
    int width = 1;                          // values per key
    bool step = false;                      // booleans hold until the next key
    std::vector<float> times;               // ascending
    std::vector<float> values;              // width values per key

    // Writes the value at `time` into `out` (width values).
    void Sample(float time, float* out) const;
};

struct AnimEvent {
    float time = 0;
    std::string op;
    std::string component; // empty: every component on the object is tried
    Value arg;
};

struct AnimClip {
    std::string name;
    float length = 0;
    bool loop = false;
    std::vector<AnimTrack> tracks;
    std::vector<AnimEvent> events; // sorted by time, file order among equal times
};

struct AnimState {
    std::string name;
    int clip = -1; // index into AnimController::clips; -1: a state that animates nothing
    float speed = 1;
};

struct AnimCondition {
    int parameter = 0;
    bool value = true;
};

struct AnimTransition {
    int from = -1; // -1: from any state
    int to = 0;
    std::vector<AnimCondition> when; // all must hold
    bool hasExitTime = false;
    float exitTime = 0; // normalized time of the state being left
    float duration = 0; // read for the file's sake; transitions are instant
};

struct AnimController {
    std::vector<std::string> parameterNames;
    std::vector<bool> parameterDefaults;
    std::vector<AnimState> states;
    std::vector<AnimClip> clips; // named clips first, then the ones written inside states
    std::vector<AnimTransition> transitions;
    int defaultState = 0;

    int FindState(std::string_view name) const;
    int FindParameter(std::string_view name) const;
    const AnimClip* ClipOf(int state) const;
};

// Reads a controller; on failure returns null and says what is wrong and where in `error`.
std::shared_ptr<const AnimController> ParseAnimController(const JsonValue& json,
                                                          std::string& error);

// Checks what only the running engine knows: every component type a track or an event
// names is registered.
bool CheckAnimControllerTypes(const AnimController& controller, const Registry& registry,
                              std::string& error);

// Reads <scenesDir>/animations/<name>.json. Animators that load the same unchanged file
// share one controller.
std::shared_ptr<const AnimController>
LoadAnimControllerFile(const std::string& scenesDir, const std::string& name, std::string& error);

} // namespace engine
