/*
 * Registers ParticleSystem so that its fields can be set from JSON and its operations called by
 * name. Plain members are bound directly, while bursts, shape, simulation space, gravity and end
 * colour each pair a check with an apply function. The check tests the JSON and explains a
 * mismatch in error without touching a component. The apply function writes the member and does
 * not report errors, so it must only receive a value that its check has accepted.
 */
#include "engine/fx/fx_components.hpp"

#include <string>

#include "engine/fx/particle_system.hpp"
#include "engine/scene/registry.hpp"

namespace engine {

namespace {

// Stops at the first problem, so error describes one fault at a time. An empty array passes, and
// ApplyBursts then leaves the system without bursts.
bool CheckBursts(const JsonValue& v, std::string& error) {
    if (!v.IsArray()) {
        error =
            "expected an array of {\"time\": seconds, \"count\": n}, found " + field::Describe(v);
        return false;
    }
    for (auto& b : v.GetArray()) {
        // Presence is tested before type, and the || chain stops early, so b[...] is not read for
        // a missing member. A count of 2.5 fails IsInt, while a time may be whole or fractional.
        if (!b.IsObject() || !b.HasMember("time") || !b["time"].IsNumber() ||
            !b.HasMember("count") || !b["count"].IsInt()) {
            error = "each burst needs \"time\" (seconds) and \"count\" (an integer), found " +
                    field::Describe(b);
            return false;
        }
        if (b["time"].GetDouble() < 0 || b["count"].GetInt() < 0) {
            error =
                "a burst's \"time\" and \"count\" must be at least 0, found " + field::Describe(b);
            return false;
        }
        // Both required members are known to be present here, so this loop only catches extra
        // keys, such as a misspelt third one that would otherwise be ignored silently.
        for (auto& m : b.GetObject()) {
            std::string key(m.name.GetString(), m.name.GetStringLength());
            if (key != "time" && key != "count") {
                error = "a burst has only \"time\" and \"count\", found \"" + key + "\"";
                return false;
            }
        }
    }
    return true;
}

void ApplyBursts(ParticleSystem& p, const JsonValue& v, BuildContext&) {
    // Clearing first makes the JSON list replace the bursts already there instead of adding to
    // them.
    p.bursts.clear();
    for (auto& b : v.GetArray()) {
        p.bursts.push_back({static_cast<float>(b["time"].GetDouble()), b["count"].GetInt()});
    }
}

bool CheckShape(const JsonValue& v, std::string& error) {
    ParticleShape s;
    // s is only a scratch target: the parse is run for its result, and CheckSpace works the same
    // way. IsString comes first because GetString needs a string.
    if (v.IsString() && ParseParticleShape(v.GetString(), s)) {
        return true;
    }
    error = "expected one of \"circle\", \"rect\", \"roundedRect\", \"star\", \"triangle\" (or set "
            "\"glyph\" for an emoji), found " +
            field::Describe(v);
    return false;
}

bool CheckSpace(const JsonValue& v, std::string& error) {
    SimulationSpace s;
    if (v.IsString() && ParseSimulationSpace(v.GetString(), s)) {
        return true;
    }
    error = "expected \"local\" or \"world\", found " + field::Describe(v);
    return false;
}

// A bare number is a pull straight down; [x, y] for anything else.
bool CheckGravity(const JsonValue& v, std::string& error) {
    // The size is tested before v[0] and v[1] are read, so a shorter array is refused without
    // indexing past its end.
    if (v.IsNumber() || (v.IsArray() && v.Size() == 2 && v[0].IsNumber() && v[1].IsNumber())) {
        return true;
    }
    error = "expected a number (downwards) or [x, y], found " + field::Describe(v);
    return false;
}

} // namespace

// Play, Stop, StopAndClear and Clear go through lambdas that drop the Value argument; StopAndClear
// is Stop with both flags true. Emit is bound as a member function instead.
void RegisterFx(Registry& registry) {
    registry.Register<ParticleSystem>("ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("looping", &ParticleSystem::looping)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startDelay", &ParticleSystem::startDelay)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startRotation", &ParticleSystem::startRotation)
        .Field("angularVelocity", &ParticleSystem::angularVelocity)
        .Field("startColor", &ParticleSystem::startColor)
        .Custom(
            "endColor",
            [](const JsonValue& v, std::string& e) {
                Color c;
                if (field::ParseColor(v, c)) {
                    return true;
                }
                e = "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], found " +
                    field::Describe(v);
                return false;
            },
            [](ParticleSystem& p, const JsonValue& v, BuildContext&) {
                Color c;
                field::ParseColor(v, c);
                p.endColor = c;
            })
        .Custom("gravity", CheckGravity,
                [](ParticleSystem& p, const JsonValue& v, BuildContext&) {
                    if (v.IsNumber()) {
                        // A bare 9.8 becomes {0, 9.8}, the same as writing [0, 9.8], so positive y
                        // points down.
                        p.gravity = {0, static_cast<float>(v.GetDouble())};
                    } else {
                        p.gravity = {static_cast<float>(v[0].GetDouble()),
                                     static_cast<float>(v[1].GetDouble())};
                    }
                })
        .Field("drag", &ParticleSystem::drag)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Custom("bursts", CheckBursts, ApplyBursts)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Custom("shape", CheckShape,
                [](ParticleSystem& p, const JsonValue& v, BuildContext&) {
                    ParseParticleShape(v.GetString(), p.shape);
                })
        .Field("glyph", &ParticleSystem::glyph)
        .Field("emitAngle", &ParticleSystem::emitAngle)
        .Field("spread", &ParticleSystem::spread)
        .Field("emitRadius", &ParticleSystem::emitRadius)
        .Field("sizeOverLife", &ParticleSystem::sizeOverLife)
        .Custom("simulationSpace", CheckSpace,
                [](ParticleSystem& p, const JsonValue& v, BuildContext&) {
                    ParseSimulationSpace(v.GetString(), p.simulationSpace);
                })
        .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
        .OpFn("Play", [](ParticleSystem& p, const Value&) { p.Play(); })
        .OpFn("Stop", [](ParticleSystem& p, const Value&) { p.Stop(); })
        .OpFn("StopAndClear", [](ParticleSystem& p, const Value&) { p.Stop(true, true); })
        .OpFn("Clear", [](ParticleSystem& p, const Value&) { p.Clear(); })
        .Op("Emit", &ParticleSystem::Emit);
}

} // namespace engine
