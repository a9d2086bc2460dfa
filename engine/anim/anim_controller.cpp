/*
 * Turns the JSON description of an animation controller into a checked, index-linked
 * AnimController, and samples its tracks. ParseAnimController reads parameters and clips first,
 * because states refer to clips, and transitions to states and parameters, by name, and only the
 * index found is stored. The parsing helpers report alike: the first fault fills the error string,
 * parsing stops and no controller comes out. LoadAnimControllerFile adds files on top, with a
 * cache behind a mutex that lets several users share one controller. Component type names are left
 * to CheckAnimControllerTypes, which needs a registry and is called separately.
 */
#include "engine/anim/anim_controller.hpp"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <mutex>

#include "engine/scene/registry.hpp"
#include "engine/scene/scene_library.hpp"

namespace engine {

// Sampling --------------------------------------------------------------------------------

void AnimTrack::Sample(float time, float* out) const {
    // The keys are found by binary search, so times must ascend, and there must be at least one;
    // ParseTrack sees to both. `out` needs room for `width` floats. Values lie flat, so key k
    // starts at k * w: in a position track, key 2 is values[4] and values[5].
    size_t n = times.size();
    size_t w = static_cast<size_t>(width);
    auto copyKey = [&](size_t k) {
        for (size_t i = 0; i < w; ++i) {
            out[i] = values[k * w + i];
        }
    };
    // First key later than `time`: the segment ends there.
    size_t next =
        static_cast<size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    // A time before the first key holds the first key's value.
    if (next == 0) {
        copyKey(0);
        return;
    }
    // Past the last key the last value holds, and a step track holds each key until the next is
    // reached. upper_bound passes over equal times, so of two keys at the same moment the later
    // one in the list wins.
    if (next == n || step) {
        copyKey(next - 1);
        return;
    }
    float t0 = times[next - 1];
    float t1 = times[next];
    // This cannot divide by zero: t1 is later than `time` and t0 is not, so t1 > t0 even when some
    // keys share a time. Keys (1, 10) and (3, 20) sampled at 1.5 give f = 0.25 and the value 12.5.
    float f = (time - t0) / (t1 - t0);
    for (size_t i = 0; i < w; ++i) {
        out[i] = Lerp(values[(next - 1) * w + i], values[next * w + i], f);
    }
}

// The position found is what transitions and defaultState store, so the order of `states` must not
// change after parsing. The parser also calls this on the half-built controller, to spot duplicate
// and unknown names.
int AnimController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int AnimController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameterNames.size(); ++i) {
        if (parameterNames[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Null both for a state index outside the list and for a state whose clip index is negative. The
// pointer leads into `clips`, so it lasts only while the controller lives and that vector is left
// alone.
const AnimClip* AnimController::ClipOf(int state) const {
    if (state < 0 || state >= static_cast<int>(states.size())) {
        return nullptr;
    }
    int c = states[static_cast<size_t>(state)].clip;
    return c < 0 ? nullptr : &clips[static_cast<size_t>(c)];
}

// Parsing ---------------------------------------------------------------------------------

namespace {

// The length is passed along so that a string with a zero character inside is not cut short. `v`
// must be a string.
std::string Str(const JsonValue& v) {
    return std::string(v.GetString(), v.GetStringLength());
}

// The constant false lets a bool parser set the message and leave in one statement; functions that
// return a pointer ignore it and return nullptr themselves.
bool Fail(std::string& error, std::string what) {
    error = std::move(what);
    return false;
}

// Typos in key names would otherwise be silently ignored, so every object is closed.
bool OnlyKeys(const JsonValue& v, std::initializer_list<const char*> keys, const std::string& where,
              std::string& error) {
    // GetObject demands an object, so callers test for one first. A clip with the key "lop" stops
    // here with: unknown key "lop" (use length, loop, tracks, events).
    for (auto& m : v.GetObject()) {
        std::string_view name(m.name.GetString(), m.name.GetStringLength());
        bool known = false;
        for (const char* k : keys) {
            known = known || name == k;
        }
        if (!known) {
            std::string list;
            for (const char* k : keys) {
                list += (list.empty() ? "" : ", ") + std::string(k);
            }
            return Fail(error,
                        where + "unknown key \"" + std::string(name) + "\" (use " + list + ")");
        }
    }
    return true;
}

// GetDouble takes integers as well, so 1 and 1.0 read alike; `v` must be a number.
float Num(const JsonValue& v) {
    return static_cast<float>(v.GetDouble());
}

// %g drops trailing zeros, so messages say 0.5 where std::to_string would say 0.500000.
std::string Seconds(float t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(t));
    return buf;
}

// Maps a property name to its channel and to the number of floats each key holds.
struct ChannelName {
    const char* name;
    AnimChannel channel;
    int width;
};

constexpr ChannelName TransformChannels[] = {
    {"position", AnimChannel::Position, 2},    {"position.x", AnimChannel::PositionX, 1},
    {"position.y", AnimChannel::PositionY, 1}, {"rotation", AnimChannel::Rotation, 1},
    {"scale", AnimChannel::Scale, 2},          {"scale.x", AnimChannel::ScaleX, 1},
    {"scale.y", AnimChannel::ScaleY, 1},       {"size", AnimChannel::Size, 2},
    {"size.x", AnimChannel::SizeX, 1},         {"size.y", AnimChannel::SizeY, 1},
    {"active", AnimChannel::Active, 1},
};

// Reads one key's value into `out`; `count` is how many numbers it held, `isBool` whether
// it was a boolean.
bool ReadKeyValue(const JsonValue& v, const AnimTrack& track, std::vector<float>& out, bool& isBool,
                  std::string& expected) {
    // The caller reuses `out` from key to key, so it is emptied first. `expected` is set before
    // each test, so a failed read leaves the caller a phrase for its message.
    out.clear();
    isBool = false;
    switch (track.channel) {
    case AnimChannel::Active:
        expected = "true or false";
        if (!v.IsBool()) {
            return false;
        }
        out.push_back(v.GetBool() ? 1.0f : 0.0f);
        isBool = true;
        return true;
    case AnimChannel::Position:
    case AnimChannel::Scale:
    case AnimChannel::Size:
        expected = track.channel == AnimChannel::Scale ? "[x, y] or one number for both" : "[x, y]";
        // One number stands for both axes: 2 becomes {2, 2}. The key still has two floats, so a
        // track may mix both spellings.
        if (track.channel == AnimChannel::Scale && v.IsNumber()) {
            out = {Num(v), Num(v)};
            return true;
        }
        if (!v.IsArray() || v.Size() != 2 || !v[0].IsNumber() || !v[1].IsNumber()) {
            return false;
        }
        out = {Num(v[0]), Num(v[1])};
        return true;
    case AnimChannel::Component:
        if (track.property == "color") {
            expected = "a colour: [r, g, b], [r, g, b, a], \"#rrggbb\" or \"#rrggbbaa\"";
            Color c;
            if (!field::ParseColor(v, c)) {
                return false;
            }
            // "#rrggbbaa" is 9 characters with the hash. Without an alpha only three floats are
            // kept, and the track then names no alpha property instead of driving it with a
            // made-up value.
            bool withAlpha = v.IsString() ? v.GetStringLength() == 9 : v.Size() == 4;
            out = {c.r, c.g, c.b};
            if (withAlpha) {
                out.push_back(c.a);
            }
            return true;
        }
        expected = "a number or true/false";
        // A flag is stored as 1 or 0, and isBool is what makes ParseTrack turn the track into a
        // stepped one.
        if (v.IsBool()) {
            out.push_back(v.GetBool() ? 1.0f : 0.0f);
            isBool = true;
            return true;
        }
        if (!v.IsNumber()) {
            return false;
        }
        out.push_back(Num(v));
        return true;
    // Rotation and the single-axis channels land here; unlike component properties they take no
    // booleans.
    default:
        expected = "a number";
        if (!v.IsNumber()) {
            return false;
        }
        out.push_back(Num(v));
        return true;
    }
}

// Fills `track` as it reads, so after a failure it is half-filled; ParseClip then drops it.
bool ParseTrack(const JsonValue& v, const std::string& where, AnimTrack& track,
                std::string& error) {
    if (!v.IsObject()) {
        return Fail(error, where + "expected {\"path\", \"property\", \"keys\"}, found " +
                               field::Describe(v));
    }
    if (!OnlyKeys(v, {"path", "property", "component", "keys"}, where, error)) {
        return false;
    }
    if (v.HasMember("path")) {
        if (!v["path"].IsString()) {
            return Fail(error, where + "\"path\" must be an object path below the animator "
                                       "(\"\" for its own object)");
        }
        track.path = Str(v["path"]);
    }
    if (!v.HasMember("property") || !v["property"].IsString() ||
        v["property"].GetStringLength() == 0) {
        return Fail(error, where + "needs a \"property\" (position, position.x, position.y, "
                                   "rotation, scale, scale.x, scale.y, size, size.x, size.y, "
                                   "active, or a component property such as alpha)");
    }
    track.property = Str(v["property"]);
    if (v.HasMember("component")) {
        if (!v["component"].IsString()) {
            return Fail(error, where + "\"component\" must be a component type name");
        }
        track.component = Str(v["component"]);
    }
    // A track counts as a component property until the table says otherwise. So "scale" alone
    // matches the table, "scale" beside a "component" is that component's own property, and
    // "alpha" alone stays a component property with an empty type name.
    track.channel = AnimChannel::Component;
    if (track.component.empty()) {
        for (const ChannelName& c : TransformChannels) {
            if (track.property == c.name) {
                track.channel = c.channel;
                track.width = c.width;
            }
        }
    }
    // At least one key is required: Sample reads key 0 and ParseClip takes times.back() without
    // testing for an empty list.
    if (!v.HasMember("keys") || !v["keys"].IsArray() || v["keys"].Empty()) {
        return Fail(error, where + "needs \"keys\": a non-empty array of [time, value]");
    }
    std::vector<float> value;
    bool first = true;
    bool firstIsBool = false;
    int index = 0;
    for (auto& key : v["keys"].GetArray()) {
        std::string at = where + "key " + std::to_string(index++) + ": ";
        if (!key.IsArray() || key.Size() != 2 || !key[0].IsNumber()) {
            return Fail(error, at + "expected [time, value], found " + field::Describe(key));
        }
        float time = Num(key[0]);
        // The negated comparison refuses a NaN as well as a negative time.
        if (!(time >= 0)) {
            return Fail(error, at + "time must be 0 or more");
        }
        // Equal times pass, which allows a sudden jump: keys (0, 0), (1, 0), (1, 5) give 0 just
        // before 1 and 5 from 1 on.
        if (!track.times.empty() && time < track.times.back()) {
            return Fail(error, at + "keys must be in time order (" + Seconds(time) +
                                   " comes after " + Seconds(track.times.back()) + ")");
        }
        bool isBool = false;
        std::string expected;
        if (!ReadKeyValue(key[1], track, value, isBool, expected)) {
            return Fail(error, at + "'" + track.property + "' expects " + expected + ", found " +
                                   field::Describe(key[1]));
        }
        // The first key settles the width and kind for the whole track, because Sample steps
        // through the values with a single width. A colour track therefore cannot have [r, g, b]
        // in one key and [r, g, b, a] in another, nor can a flag track mix 1 with true.
        if (first) {
            track.width = static_cast<int>(value.size());
            firstIsBool = isBool;
            first = false;
        } else if (static_cast<int>(value.size()) != track.width || isBool != firstIsBool) {
            return Fail(error, at + "every key of a track needs the same kind of value as the "
                                    "first one");
        }
        track.times.push_back(time);
        track.values.insert(track.values.end(), value.begin(), value.end());
    }
    // Booleans switch at their key instead of passing through values such as 0.5.
    track.step = firstIsBool;
    // One name per float, in the order the values are stored; a colour of width 3 stops before
    // color.a. Tracks on the table's channels get no names, as their channel already says what
    // they drive.
    if (track.channel == AnimChannel::Component) {
        if (track.property == "color") {
            const char* names[] = {"color.r", "color.g", "color.b", "color.a"};
            for (int i = 0; i < track.width; ++i) {
                track.propertyNames.emplace_back(names[i]);
            }
        } else {
            track.propertyNames.push_back(track.property);
        }
    }
    return true;
}

// The operation only has to be a non-empty string here; whether anything answers to that name is
// not looked up.
bool ParseEvent(const JsonValue& v, const std::string& where, AnimEvent& ev, std::string& error) {
    if (!v.IsObject()) {
        return Fail(error,
                    where + "expected {\"time\", \"op\", \"arg\"}, found " + field::Describe(v));
    }
    if (!OnlyKeys(v, {"time", "op", "arg", "component"}, where, error)) {
        return false;
    }
    if (!v.HasMember("time") || !v["time"].IsNumber() || !(v["time"].GetDouble() >= 0)) {
        return Fail(error, where + "needs a \"time\" of 0 or more (seconds into the clip)");
    }
    ev.time = Num(v["time"]);
    if (!v.HasMember("op") || !v["op"].IsString() || v["op"].GetStringLength() == 0) {
        return Fail(error, where + "needs an \"op\": the operation to call on the animator's "
                                   "object");
    }
    ev.op = Str(v["op"]);
    if (v.HasMember("component")) {
        if (!v["component"].IsString()) {
            return Fail(error, where + "\"component\" must be a component type name");
        }
        ev.component = Str(v["component"]);
    }
    if (v.HasMember("arg")) {
        const JsonValue& a = v["arg"];
        // Objects and arrays are turned away before ParseValue sees them, so an argument is a
        // single value.
        if (a.IsObject() || a.IsArray() || !field::ParseValue(a, ev.arg)) {
            return Fail(error, where + "\"arg\" must be a number, a string or a boolean");
        }
    }
    return true;
}

// `where` is the prefix of the messages and grows on the way down, so a fault deep inside a track
// still names its clip. `name` is the key in "clips", or the state's name for a clip written
// inside a state.
bool ParseClip(const JsonValue& v, const std::string& name, const std::string& where,
               AnimClip& clip, std::string& error) {
    if (!v.IsObject()) {
        return Fail(error, where +
                               "expected a clip {\"length\", \"loop\", \"tracks\", "
                               "\"events\"}, found " +
                               field::Describe(v));
    }
    if (!OnlyKeys(v, {"length", "loop", "tracks", "events"}, where, error)) {
        return false;
    }
    clip.name = name;
    if (v.HasMember("loop")) {
        if (!v["loop"].IsBool()) {
            return Fail(error, where + "\"loop\" must be true or false");
        }
        clip.loop = v["loop"].GetBool();
    }
    // The latest key or event time seen so far, which becomes the length when none is written.
    float lastTime = 0;
    if (v.HasMember("tracks")) {
        if (!v["tracks"].IsArray()) {
            return Fail(error, where + "\"tracks\" must be an array");
        }
        int i = 0;
        for (auto& t : v["tracks"].GetArray()) {
            AnimTrack track;
            std::string at = where + "track " + std::to_string(i++);
            // Path and property are peeked at before ParseTrack has checked them, so their types
            // are tested here, and a wrong type only makes the label say less. A full label reads:
            // clip 'walk': track 0 ('body' rotation).
            if (t.IsObject() && t.HasMember("property") && t["property"].IsString()) {
                std::string path =
                    t.HasMember("path") && t["path"].IsString() ? Str(t["path"]) : "";
                at += " ('" + path + "' " + Str(t["property"]) + ")";
            }
            at += ": ";
            if (!ParseTrack(t, at, track, error)) {
                return false;
            }
            // back() is valid because ParseTrack succeeds only with at least one key, and keys are
            // in time order, so it is the track's latest.
            lastTime = std::max(lastTime, track.times.back());
            clip.tracks.push_back(std::move(track));
        }
    }
    if (v.HasMember("events")) {
        if (!v["events"].IsArray()) {
            return Fail(error, where + "\"events\" must be an array");
        }
        int i = 0;
        for (auto& e : v["events"].GetArray()) {
            AnimEvent ev;
            std::string at = where + "event " + std::to_string(i++) + ": ";
            if (!ParseEvent(e, at, ev, error)) {
                return false;
            }
            clip.events.push_back(std::move(ev));
        }
        // Events may be written in any order. The sort is stable, so events at the same time keep
        // their file order, and afterwards back() is the latest one, as the length checks below
        // expect.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
        if (!clip.events.empty()) {
            lastTime = std::max(lastTime, clip.events.back().time);
        }
    }
    // With keys up to 0.8 and an event at 1.2 the length is 1.2; with neither tracks nor events it
    // is 0. A written "length" replaces this.
    clip.length = lastTime;
    if (v.HasMember("length")) {
        if (!v["length"].IsNumber() || !(v["length"].GetDouble() >= 0)) {
            return Fail(error, where + "\"length\" must be a number of seconds, 0 or more");
        }
        clip.length = Num(v["length"]);
        // Only events are held to the written length; a track may have keys beyond it.
        if (!clip.events.empty() && clip.events.back().time > clip.length) {
            return Fail(error, where + "event '" + clip.events.back().op + "' at " +
                                   Seconds(clip.events.back().time) +
                                   " is after the clip's end (length " + Seconds(clip.length) +
                                   ")");
        }
    }
    return true;
}

// Gives the names in file order, as in "idle, walk", for messages that tell the reader what could
// have been written.
std::string StateList(const AnimController& c) {
    std::string list;
    for (auto& s : c.states) {
        list += (list.empty() ? "" : ", ") + s.name;
    }
    return list;
}

} // namespace

// Returns nullptr with `error` set at the first fault. On success `error` is left untouched, so
// callers must go by the pointer and not by the text.
std::shared_ptr<const AnimController> ParseAnimController(const JsonValue& json,
                                                          std::string& error) {
    auto c = std::make_shared<AnimController>();
    if (!json.IsObject()) {
        Fail(error, "expected a controller {\"defaultState\", \"parameters\", \"states\", "
                    "\"clips\", \"transitions\"}, found " +
                        field::Describe(json));
        return nullptr;
    }
    if (!OnlyKeys(json, {"defaultState", "parameters", "states", "clips", "transitions"}, "",
                  error)) {
        return nullptr;
    }

    if (json.HasMember("parameters")) {
        const JsonValue& p = json["parameters"];
        if (!p.IsObject()) {
            Fail(error, "\"parameters\" must be an object of flag names to true or false");
            return nullptr;
        }
        for (auto& m : p.GetObject()) {
            if (!m.value.IsBool()) {
                Fail(error, "parameter '" + Str(m.name) +
                                "' must be true or false (only boolean flags are supported)");
                return nullptr;
            }
            // One push to each vector per flag keeps a name and its default at the same index, the
            // one that transition conditions store.
            c->parameterNames.push_back(Str(m.name));
            c->parameterDefaults.push_back(m.value.GetBool());
        }
    }

    // Needed only while parsing, as states keep the clip's index. std::less<> lets find take a
    // string_view without building a string.
    std::map<std::string, int, std::less<>> clipByName;
    if (json.HasMember("clips")) {
        const JsonValue& clips = json["clips"];
        if (!clips.IsObject()) {
            Fail(error, "\"clips\" must be an object of clip names to clips");
            return nullptr;
        }
        for (auto& m : clips.GetObject()) {
            AnimClip clip;
            std::string name = Str(m.name);
            if (!ParseClip(m.value, name, "clip '" + name + "': ", clip, error)) {
                return nullptr;
            }
            // The size before the push is the index the new clip is about to get.
            clipByName[name] = static_cast<int>(c->clips.size());
            c->clips.push_back(std::move(clip));
        }
    }

    // States are the one part that cannot be left out; parameters, clips, transitions and
    // defaultState may all be absent.
    if (!json.HasMember("states") || !json["states"].IsObject() ||
        json["states"].MemberCount() == 0) {
        Fail(error, "needs \"states\": an object of state names to {\"clip\": ...}");
        return nullptr;
    }
    for (auto& m : json["states"].GetObject()) {
        AnimState state;
        state.name = Str(m.name);
        std::string where = "state '" + state.name + "': ";
        if (state.name == "any" || state.name.empty()) {
            Fail(error, where + "pick another name ('any' means every state in transitions)");
            return nullptr;
        }
        // RapidJSON keeps repeated keys of an object as separate members, so a duplicate has to be
        // looked for by hand.
        if (c->FindState(state.name) >= 0) {
            Fail(error, where + "is defined twice");
            return nullptr;
        }
        if (!m.value.IsObject()) {
            Fail(error, where + "expected {\"clip\": name or clip, \"speed\": n}, found " +
                            field::Describe(m.value));
            return nullptr;
        }
        if (!OnlyKeys(m.value, {"clip", "speed"}, where, error)) {
            return nullptr;
        }
        if (m.value.HasMember("speed")) {
            const JsonValue& s = m.value["speed"];
            if (!s.IsNumber() || !(s.GetDouble() >= 0)) {
                Fail(error, where + "\"speed\" must be a number, 0 or more");
                return nullptr;
            }
            state.speed = Num(s);
        }
        // The clip is optional, and is either a name from "clips" or a whole clip written in
        // place.
        if (m.value.HasMember("clip")) {
            const JsonValue& clip = m.value["clip"];
            if (clip.IsString()) {
                auto it =
                    clipByName.find(std::string_view(clip.GetString(), clip.GetStringLength()));
                if (it == clipByName.end()) {
                    std::string known;
                    for (auto& [n, i] : clipByName) {
                        known += (known.empty() ? "" : ", ") + n;
                    }
                    Fail(error, where + "uses clip '" + Str(clip) + "', which is not in \"clips\"" +
                                    (known.empty() ? std::string(" (there are none)")
                                                   : " (it has: " + known + ")"));
                    return nullptr;
                }
                state.clip = it->second;
            } else {
                AnimClip inlineClip;
                if (!ParseClip(clip, state.name, where + "clip: ", inlineClip, error)) {
                    return nullptr;
                }
                // An inline clip joins the same list but not clipByName, so no other state can
                // refer to it. After two clips in "clips", the first inline one gets index 2.
                state.clip = static_cast<int>(c->clips.size());
                c->clips.push_back(std::move(inlineClip));
            }
        }
        c->states.push_back(std::move(state));
    }

    if (json.HasMember("defaultState")) {
        const JsonValue& d = json["defaultState"];
        // Anything but a string becomes -1 and takes the same error path as an unknown name.
        int s = d.IsString() ? c->FindState(Str(d)) : -1;
        if (s < 0) {
            Fail(error, "\"defaultState\" must name one of the states (" + StateList(*c) +
                            "), found " + field::Describe(d));
            return nullptr;
        }
        c->defaultState = s;
    }

    if (json.HasMember("transitions")) {
        const JsonValue& ts = json["transitions"];
        if (!ts.IsArray()) {
            Fail(error, "\"transitions\" must be an array");
            return nullptr;
        }
        int i = 0;
        for (auto& t : ts.GetArray()) {
            std::string where = "transition " + std::to_string(i++) + ": ";
            if (!t.IsObject()) {
                Fail(error, where + "expected {\"from\", \"to\", \"when\", \"exitTime\"}, found " +
                                field::Describe(t));
                return nullptr;
            }
            if (!OnlyKeys(t, {"from", "to", "when", "exitTime", "duration"}, where, error)) {
                return nullptr;
            }
            AnimTransition tr;
            if (!t.HasMember("from") || !t["from"].IsString()) {
                Fail(error, where + "needs \"from\": a state name or \"any\"");
                return nullptr;
            }
            std::string from = Str(t["from"]);
            // For "any", `from` keeps the value a new AnimTransition starts with. No state can be
            // called that, so the word is never ambiguous.
            if (from != "any") {
                tr.from = c->FindState(from);
                if (tr.from < 0) {
                    Fail(error, where + "\"from\" names '" + from + "', which is not a state (" +
                                    StateList(*c) + ", or any)");
                    return nullptr;
                }
            }
            // A missing or non-string "to" becomes an empty name, which no state can have, so the
            // look-up fails and the message below covers all three cases.
            std::string to = t.HasMember("to") && t["to"].IsString() ? Str(t["to"]) : "";
            tr.to = c->FindState(to);
            if (tr.to < 0) {
                Fail(error, where + "\"to\" must name a state (" + StateList(*c) + "), found " +
                                (t.HasMember("to") ? field::Describe(t["to"]) : "nothing"));
                return nullptr;
            }
            where = "transition " + from + " -> " + to + ": ";
            // From here on messages name the states, as in "transition idle -> walk: ", since both
            // ends are now known to exist.
            if (t.HasMember("when")) {
                const JsonValue& w = t["when"];
                if (!w.IsObject()) {
                    Fail(error, where + "\"when\" must be an object of flag names to true or "
                                        "false");
                    return nullptr;
                }
                for (auto& cond : w.GetObject()) {
                    int p = c->FindParameter(Str(cond.name));
                    if (p < 0) {
                        Fail(error, where + "\"when\" uses flag '" + Str(cond.name) +
                                        "', which is not in \"parameters\"; add it there");
                        return nullptr;
                    }
                    if (!cond.value.IsBool()) {
                        Fail(error, where + "flag '" + Str(cond.name) +
                                        "' must be compared with true or false");
                        return nullptr;
                    }
                    // The condition holds the flag's index and the wanted value, so the names are
                    // not needed again once parsing is over.
                    tr.when.push_back({p, cond.value.GetBool()});
                }
            }
            if (t.HasMember("exitTime")) {
                const JsonValue& e = t["exitTime"];
                if (!e.IsNumber() || !(e.GetDouble() >= 0)) {
                    Fail(error, where + "\"exitTime\" must be a normalized time, 0 or more");
                    return nullptr;
                }
                // Kept apart from the number because an exitTime of 0 is valid and must differ
                // from having none.
                tr.hasExitTime = true;
                tr.exitTime = Num(e);
            }
            if (t.HasMember("duration")) {
                const JsonValue& d = t["duration"];
                if (!d.IsNumber() || !(d.GetDouble() >= 0)) {
                    Fail(error, where + "\"duration\" must be a number of seconds, 0 or more");
                    return nullptr;
                }
                tr.duration = Num(d);
            }
            // An empty "when" object adds no conditions, so {} without an exitTime is refused just
            // like a missing one.
            if (tr.when.empty() && !tr.hasExitTime) {
                Fail(error, where + "needs a \"when\" with at least one flag or an \"exitTime\", "
                                    "otherwise it would fire every frame");
                return nullptr;
            }
            c->transitions.push_back(std::move(tr));
        }
    }
    return c;
}

// Looks only at the component type names of tracks and events and stops at the first unknown one.
// Whether a type has the property or operation named beside it is not checked.
bool CheckAnimControllerTypes(const AnimController& controller, const Registry& registry,
                              std::string& error) {
    auto known = [&](const std::string& type, const std::string& where) {
        // An empty type means that none was given, so there is nothing to look up.
        if (type.empty() || registry.FindType(type)) {
            return true;
        }
        return Fail(error,
                    where + "no component type '" + type + "' is registered; fix the type name");
    };
    for (auto& clip : controller.clips) {
        for (auto& t : clip.tracks) {
            if (!known(t.component,
                       "clip '" + clip.name + "' track '" + t.path + "' " + t.property + ": ")) {
                return false;
            }
        }
        for (auto& e : clip.events) {
            if (!known(e.component, "clip '" + clip.name + "' event '" + e.op + "': ")) {
                return false;
            }
        }
    }
    return true;
}

// Shared files ----------------------------------------------------------------------------

namespace {

// One entry per file path: the text last parsed with success and the controller made from it. The
// weak_ptr means the cache keeps no controller alive; it goes when its last user lets go.
struct CachedFile {
    std::string text;
    std::weak_ptr<const AnimController> controller;
};

} // namespace

// Reads the file on each call and saves only the parsing, when the text is unchanged and the
// earlier controller is still in use. Callers then hold the same object, so it must stay const.
std::shared_ptr<const AnimController>
LoadAnimControllerFile(const std::string& scenesDir, const std::string& name, std::string& error) {
    if (!SceneLibrary::IsValidName(name)) {
        Fail(error, "animation controller name '" + name +
                        "' is not a plain name (letters, digits, _ and -)");
        return nullptr;
    }
    // "scenes" and "door" give scenes/animations/door.json; an empty directory gives
    // animations/door.json, relative to nothing else. This path is also the cache key.
    std::string file =
        (scenesDir.empty() ? std::string() : scenesDir + "/") + "animations/" + name + ".json";
    std::string text, unread;
    if (!SceneLibrary::ReadDataFile(file, text, unread, "; add it or fix the name")) {
        Fail(error, "animation controller '" + name + "' " + unread);
        return nullptr;
    }

    // Keyed by the text as well, so an edited file is read afresh.
    static std::mutex mutex;
    static std::map<std::string, CachedFile> cache;
    // Held to the end of the function, parsing included, so a second thread asking for the same
    // file waits and can take the first one's result. Loads of other files wait too.
    std::lock_guard<std::mutex> lock(mutex);
    // A new path gets an empty entry whose weak_ptr yields nothing, so it goes on to be parsed
    // whatever its text.
    CachedFile& slot = cache[file];
    if (slot.text == text) {
        if (auto shared = slot.controller.lock()) {
            return shared;
        }
    }
    // The document is local: the controller copies its strings and numbers out of it and so may
    // outlive it.
    JsonDocument doc;
    doc.Parse<JsonParseFlags>(text.c_str(), text.size());
    if (doc.HasParseError()) {
        int line = 0, column = 0;
        // RapidJSON reports the fault as an offset into the text, so `text` must still be whole
        // here.
        LineColumn(text, doc.GetErrorOffset(), line, column);
        Fail(error, "animation controller file '" + file + "': line " + std::to_string(line) +
                        ", column " + std::to_string(column) + ": " +
                        rapidjson::GetParseError_En(doc.GetParseError()) + "; fix the JSON there");
        return nullptr;
    }
    std::string why;
    auto controller = ParseAnimController(doc, why);
    if (!controller) {
        Fail(error, "animation controller file '" + file + "': " + why);
        return nullptr;
    }
    // Reached only on success, so a broken edit leaves the previous entry as it was and is parsed
    // and reported again on the next call. `text` is moved last, once parsing and error reports
    // are done with it.
    slot.text = std::move(text);
    slot.controller = controller;
    return controller;
}

} // namespace engine
